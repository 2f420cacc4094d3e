// The tutor personas in a browser: the first-run picker on home, the persona card in settings, and the
// persona pictures as the page serves them, in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

const session = browserSession();
const personas = ["clio", "thalia", "urania", "calliope"];

const storedPreferences = (page) =>
  page.evaluate(() => JSON.parse(window.__quillFiles.get(".quill/preferences.json") ?? "null"));
const recordedTypes = (page) =>
  page.evaluate(() =>
    [...window.__quillFiles.entries()]
      .filter(([path]) => path.startsWith(".quill/audit/"))
      .flatMap(([, text]) =>
        text
          .trim()
          .split("\n")
          .map((line) => JSON.parse(line)),
      )
      // The start-up's first choice of main AI is recorded too; only the tutor's events count here.
      .filter((event) => event.type !== "ai_main_selected")
      .map((event) => `${event.type}:${event.payload.personaId ?? ""}:${event.payload.previousId ?? ""}`),
  );
/** Waits until every picture in the locator has loaded and answers their natural sizes. */
const pictureSizes = async (pictures) => {
  await pictures
    .first()
    .page()
    .waitForFunction(
      (count) => {
        const images = [...document.querySelectorAll('[data-testid="guide-portrait"]')];
        return images.length >= count && images.every((image) => image.complete && image.naturalWidth > 0);
      },
      await pictures.count(),
    );
  return pictures.evaluateAll((images) => images.map((image) => `${image.naturalWidth}x${image.naturalHeight}`));
};

test("a new learner picks a tutor on home once; the choice is saved and recorded", async () => {
  const { page, context, pageErrors } = await session.open({ hooks: desktopMachine });
  const picker = page.getByTestId("guide-pick");
  await picker.waitFor();
  const options = picker.getByTestId("guide-option");
  assert.deepEqual(await options.evaluateAll((items) => items.map((item) => item.dataset.id)), [...personas, "none"]);
  assert.equal(await options.nth(0).getAttribute("aria-selected"), "true");
  assert.deepEqual(
    await pictureSizes(picker.getByTestId("guide-portrait")),
    personas.map(() => "512x512"),
  );
  // No persona at all is drawn as its glyph.
  assert.equal((await options.nth(4).textContent()).includes("✦"), true);
  await saveScreenshot(page, "personas-first-run-light");

  await options.nth(1).click();
  await picker.waitFor({ state: "detached" });
  await page.waitForFunction(() => window.__quillFiles.has(".quill/preferences.json"));
  const stored = await storedPreferences(page);
  assert.equal(stored.persona, "thalia");
  assert.equal(stored.personaPicked, true);
  await page.waitForFunction(() => [...window.__quillFiles.keys()].some((path) => path.startsWith(".quill/audit/")));
  assert.deepEqual(await recordedTypes(page), ["persona_selected:thalia:clio"]);
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test("later keeps the current tutor and puts the picker away", async () => {
  const { page, context } = await session.open({ hooks: desktopMachine });
  await page.getByTestId("guide-pick-later").click();
  await page.getByTestId("guide-pick").waitFor({ state: "detached" });
  await page.waitForFunction(() => window.__quillFiles.has(".quill/preferences.json"));
  const stored = await storedPreferences(page);
  assert.deepEqual([stored.persona, stored.personaPicked], ["clio", true]);
  assert.deepEqual(await recordedTypes(page), []);
  await context.close();
});

for (const theme of ["light", "dark"]) {
  test(`the persona card marks the current tutor, shows the profiles and switches (${theme})`, async () => {
    const preferences = JSON.stringify({ theme, persona: "calliope", personaPicked: true });
    const { page, context, pageErrors } = await session.open({
      hooks: desktopMachine,
      hookArg: { ".quill/preferences.json": preferences },
    });
    assert.equal(await page.getByTestId("guide-pick").count(), 0);
    await page.getByTestId("account-button").click();
    await page.getByTestId("open-settings").click();
    await page.getByTestId("settings-nav-tutor").click();
    const card = page.getByTestId("persona-card");
    await card.waitFor();
    assert.match(await card.textContent(), /家庭教師の話し方/);
    const selected = () => card.locator('[data-testid="guide-option"][aria-selected="true"]').getAttribute("data-id");
    assert.equal(await selected(), "calliope");
    assert.deepEqual(
      await pictureSizes(card.getByTestId("guide-portrait")),
      personas.map(() => "512x512"),
    );
    await card.scrollIntoViewIfNeeded();
    await saveScreenshot(page, `personas-card-${theme}`);

    await card.locator('[data-testid="guide-option"][data-id="urania"]').click();
    await page.waitForFunction(
      () => JSON.parse(window.__quillFiles.get(".quill/preferences.json")).persona === "urania",
    );
    assert.equal(await selected(), "urania");
    assert.deepEqual(pageErrors, []);
    await context.close();
  });

  test(`every persona has a 256 × 256 face beside its portrait (${theme})`, async () => {
    const preferences = JSON.stringify({ theme, personaPicked: true });
    const { page, context } = await session.open({
      hooks: desktopMachine,
      hookArg: { ".quill/preferences.json": preferences },
    });
    await page.getByTestId("home").waitFor();
    // A strip of the pictures as the page serves them, laid over the home screen for the screenshot.
    const sizes = await page.evaluate(async (ids) => {
      const strip = document.createElement("div");
      strip.style.cssText =
        "position:fixed;inset:auto 0 0 0;display:flex;align-items:flex-end;gap:12px;padding:16px;background:var(--color-background);z-index:99";
      document.body.append(strip);
      const load = (src, size) =>
        new Promise((resolve, reject) => {
          const image = new Image();
          image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}`);
          image.onerror = () => reject(new Error(`${src} did not load`));
          image.src = src;
          image.width = size;
          image.style.borderRadius = size === 96 ? "50%" : "12px";
          strip.append(image);
        });
      const faces = await Promise.all(ids.map((id) => load(`/personas/${id}-face.webp`, 96)));
      const portraits = await Promise.all(ids.map((id) => load(`/personas/${id}.webp`, 160)));
      return { faces, portraits };
    }, personas);
    assert.deepEqual(
      sizes.faces,
      personas.map(() => "256x256"),
    );
    assert.deepEqual(
      sizes.portraits,
      personas.map(() => "512x512"),
    );
    await saveScreenshot(page, `personas-pictures-${theme}`);
    await context.close();
  });
}
