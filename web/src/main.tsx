import { afterFirstPaint } from "./app/frame/afterFirstPaint";
import "./styles/index.css";

// The document already shows the start-up screen, as the build wrote it. React and the application
// are read only once the window has painted that screen: read first, their hundreds of kilobytes of
// script kept the window blank until they had run.
afterFirstPaint(() => {
  import("./startApplication").catch((error: unknown) => {
    // Without React there is no error screen to draw; the start-up screen's line tells instead.
    const line = document.querySelector('[data-testid="setup-loading"]');
    if (line) line.textContent = `⚠ ${String(error)}`;
  });
});
