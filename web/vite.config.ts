import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // Relative URLs: the desktop shell serves the build from its own scheme.
  base: "./",
  resolve: {
    // `@/shell/...` names a module by its place under src/, from any depth.
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    // Fonts and pictures stay files so the shell serves them from its asset table.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    globals: true,
    environment: "jsdom",
    setupFiles: ["./src/test-setup.ts"],
    // CI runs the suite on two cores beside the native builds; a screen test that renders
    // the whole frame can take several seconds there without being stuck.
    testTimeout: 30_000,
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
