// Until a page has done its own start-up work (first render, its first commands, the first screen
// drawn with its web fonts) anything timed in it waits behind that work or races it; that is page
// work, not what is measured, so measures are taken only once the first screen is up, the fonts
// are in and a run of short timers fires on time.
import { waitFor } from "../tests/window/webdriver.mjs";

/** The application's first screen is up. */
export const applicationStarted = "return !!document.querySelector('[data-testid=nav-home]')";

const quietTickMs = 20;
const quietTicks = 10;
const lateTickMs = 5;
const maxTicks = 250; // about five seconds: a page that never quiets is measured all the same

// The application's start-up waits on commands that start the AI tools, which may take a while.
const startedAttempts = 1200;

/** Waits until `started` (a WebDriver script) holds and the page has quieted. */
export async function settle(page, started) {
  await waitFor(page, started, startedAttempts);
  await page.executeAsync(`
    const done = arguments[0];
    document.fonts.ready.then(() => {
      let onTime = 0;
      let ticks = 0;
      let due = performance.now() + ${quietTickMs};
      const tick = () => {
        const now = performance.now();
        onTime = now - due < ${lateTickMs} ? onTime + 1 : 0;
        ticks += 1;
        if (onTime >= ${quietTicks} || ticks >= ${maxTicks}) return done(true);
        due = now + ${quietTickMs};
        setTimeout(tick, ${quietTickMs});
      };
      setTimeout(tick, ${quietTickMs});
    });`);
}
