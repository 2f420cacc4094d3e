// Lists the Japanese source texts of the page that a translation table lacks. A report, not a
// gate: it always exits 0. Run with: npm run i18n-report
//
// Source texts are the literal first arguments of translate(...) and markText(...) in src/,
// plus the application's wording of the kit texts (src/i18n/kit-overrides.ts). Calls whose text
// is computed are listed separately, since their texts cannot be checked here.
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const srcRoot = join(webRoot, "src");
const tableDir = join(srcRoot, "i18n", "tables");
const locales = ["ko", "zh-TW"];
// Tests and the kit showcase are not the page the learner sees.
const skipped = [/\.test\.tsx?$/, /\/kit\/showcase\//, /\/i18n\/tables\//];

const stringLiteral = String.raw`"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|\`(?:[^\`\\$]|\\.)*\``;
const literalCall = new RegExp(String.raw`\b(?:translate|markText)\(\s*(${stringLiteral})\s*[,)]`, "g");
// translate(done ? "A" : "B"): both texts are known, so the call is checked like a literal one.
const choiceCall = new RegExp(
  String.raw`\b(?:translate|markText)\(\s*[^()"'\`?]+\?\s*(${stringLiteral})\s*:\s*(${stringLiteral})\s*[,)]`,
  "g",
);
const anyCall = /\b(?:translate|markText)\(\s*(?!\))/g;
const hasJapanese = /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u;

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !skipped.some((pattern) => pattern.test(path)) ? [path] : [];
  });
}

function unquote(literal) {
  return literal
    .slice(1, -1)
    .replace(/\\u\{([0-9a-fA-F]+)\}|\\u([0-9a-fA-F]{4})|\\(.)/gs, (_, braced, plain, other) => {
      if (braced || plain) return String.fromCodePoint(parseInt(braced ?? plain, 16));
      return { n: "\n", t: "\t", r: "\r", 0: "\0" }[other] ?? other;
    });
}

const lineOf = (text, index) => text.slice(0, index).split("\n").length;

const texts = new Map(); // source text → first place it is used
const computed = [];
for (const file of sourceFiles(srcRoot)) {
  const code = readFileSync(file, "utf8");
  const where = (index) => `${relative(webRoot, file)}:${lineOf(code, index)}`;
  const literalStarts = new Set();
  for (const match of code.matchAll(literalCall)) {
    literalStarts.add(match.index);
    const text = unquote(match[1]);
    if (!texts.has(text)) texts.set(text, where(match.index));
  }
  for (const match of code.matchAll(choiceCall)) {
    literalStarts.add(match.index);
    for (const literal of [match[1], match[2]]) {
      const text = unquote(literal);
      if (!texts.has(text)) texts.set(text, where(match.index));
    }
  }
  for (const match of code.matchAll(anyCall)) {
    const isDeclaration = /function\s+$/.test(code.slice(Math.max(0, match.index - 20), match.index));
    if (!literalStarts.has(match.index) && !isDeclaration) computed.push(where(match.index));
  }
  if (file.endsWith(join("i18n", "kit-overrides.ts"))) {
    for (const match of code.matchAll(new RegExp(stringLiteral, "g"))) {
      const text = unquote(match[0]);
      if (hasJapanese.test(text) && !texts.has(text)) texts.set(text, where(match.index));
    }
  }
}

const placeholders = (text) =>
  [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)]
    .map((m) => m[1])
    .sort()
    .join(",");

console.log(`Translation report: ${texts.size} source texts in src/`);
for (const locale of locales) {
  const table = JSON.parse(readFileSync(join(tableDir, `${locale}.json`), "utf8"));
  const missing = [...texts].filter(([text]) => !table[text]);
  const mismatched = Object.entries(table).filter(([key, value]) => placeholders(key) !== placeholders(value));
  const unused = Object.keys(table).filter((key) => !texts.has(key));
  console.log(`\n${locale}: ${Object.keys(table).length} entries, ${missing.length} missing`);
  for (const [text, place] of missing) console.log(`  missing  ${JSON.stringify(text)}  (${place})`);
  for (const [key, value] of mismatched)
    console.log(`  placeholders differ  ${JSON.stringify(key)} → ${JSON.stringify(value)}`);
  if (unused.length)
    console.log(`  ${unused.length} entries not found in src/ (texts of screens still to come, or computed texts)`);
}
if (computed.length) {
  console.log(`\nCalls with a computed text, not checked here (${computed.length}):`);
  for (const place of computed) console.log(`  ${place}`);
}
