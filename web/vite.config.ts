import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { runnerImport, type Plugin } from "vite";

// `@/shell/...` names a module by its place under src/, from any depth.
const alias = { "@": fileURLToPath(new URL("./src", import.meta.url)) };

const emptyRoot = '<div id="root"></div>';

// The start-up screen is written into the document, so the window paints it before any script runs.
function startupScreenInDocument(): Plugin {
  return {
    name: "startup-screen-in-document",
    async transformIndexHtml(html) {
      if (!html.includes(emptyRoot)) throw new Error(`index.html must hold ${emptyRoot}`);
      const { module } = await runnerImport<typeof import("./src/app/frame/startupScreenMarkup")>(
        fileURLToPath(new URL("./src/app/frame/startupScreenMarkup.tsx", import.meta.url)),
        { configFile: false, logLevel: "silent", resolve: { alias } },
      );
      return html.replace(emptyRoot, `<div id="root">${module.startupScreenMarkup()}</div>`);
    },
  };
}

// Tables read as text are parsed when asked for and the text stays loaded: written without the
// indentation of their files, they take a quarter to a third less.
function compactJsonText(): Plugin {
  return {
    name: "compact-json-text",
    enforce: "pre",
    async load(id) {
      if (!id.endsWith(".json?raw")) return null;
      const text = await readFile(id.slice(0, -"?raw".length), "utf8");
      return `export default ${JSON.stringify(JSON.stringify(JSON.parse(text)))};`;
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), startupScreenInDocument(), compactJsonText()],
  // Relative URLs: the desktop shell serves the build from its own scheme.
  base: "./",
  resolve: { alias },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    // Fonts and pictures stay files so the shell serves them from its asset table.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    globals: true,
    setupFiles: ["./src/test-setup.ts"],
    // CI runs the suite on two cores beside the native builds; a screen test that renders
    // the whole frame can take several seconds there without being stuck.
    testTimeout: 30_000,
    // A document costs each file about three seconds to set up, so only screen tests get one;
    // a plain module test that needs it names it in a `@vitest-environment jsdom` comment.
    projects: [
      { extends: true, test: { name: "screens", environment: "jsdom", include: ["src/**/*.test.tsx"] } },
      { extends: true, test: { name: "modules", environment: "node", include: ["src/**/*.test.ts"] } },
    ],
  },
});
