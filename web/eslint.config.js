import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// The floors of src/, bottom up. A module imports from its own floor and the floors below it, always
// through the @/ alias; a parent-relative path would step around the check. Every top-level folder of
// src/ that is not named here is a feature (study, ai, tutor, account, …): features may use each other
// and everything below, never the app or the showcases.
const lowerFloors = [
  { folder: "kit", may: ["kit"] },
  { folder: "i18n", may: ["i18n", "kit"] },
  { folder: "styles", may: ["styles"] },
  { folder: "shell", may: ["shell", "i18n", "kit"] },
  { folder: "content", may: ["content", "shell", "i18n", "kit"] },
  { folder: "record", may: ["record", "content", "shell", "i18n", "kit"] },
  { folder: "studyCore", may: ["studyCore", "record", "content", "shell", "i18n", "kit"] },
];
const roofFolders = ["app", "showcase"];

const parentPath = {
  regex: "^\\.\\./",
  message: "Import through the @/ alias: a parent-relative path hides which floor it reaches.",
};

function floorRule(patterns) {
  return { "no-restricted-imports": ["error", { patterns: [parentPath, ...patterns] }] };
}

const floorConfigs = [
  ...lowerFloors.map(({ folder, may }) => ({
    files: [`src/${folder}/**/*.{ts,tsx}`],
    rules: floorRule([
      {
        regex: `^@/(?!(${may.join("|")})(/|$))`,
        message: `${folder}/ imports only from ${may.join(", ")}: a floor never reaches up.`,
      },
    ]),
  })),
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: [...lowerFloors, ...roofFolders.map((folder) => ({ folder }))].map(({ folder }) => `src/${folder}/**`),
    rules: floorRule([
      {
        regex: `^@/(${roofFolders.join("|")})(/|$)`,
        message: "A feature never imports the app's frame, settings or screen assembly.",
      },
    ]),
  },
  {
    files: roofFolders.map((folder) => `src/${folder}/**/*.{ts,tsx}`),
    rules: floorRule([]),
  },
];

export default tseslint.config(
  { ignores: ["dist/", "e2e/out/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}", "bench/**/*.ts"],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ...reactHooks.configs.flat["recommended-latest"],
  },
  {
    files: ["**/*.{js,mjs}", "vite.config.ts"],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Browser tests hand functions to the page, where they run with the page's globals.
    files: ["e2e/**/*.mjs"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    // A promise is awaited, returned or handed on, never dropped: a dropped one loses its failure.
    files: ["src/**/*.{ts,tsx}", "vite.config.ts"],
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: {
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/no-misused-promises": "error",
    },
  },
  {
    rules: {
      // An unused name starting with _ is a deliberate placeholder (a skipped parameter or element).
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" },
      ],
    },
  },
  ...floorConfigs,
);
