// Free text leaves the page only after what could name the learner or leak a secret is taken out,
// and errors are told apart by a short fingerprint that ignores numbers and line positions.

const EMAIL = /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g;
const HOME = /(?:\/Users\/|\/home\/|[A-Za-z]:(?:\\Users\\|\/Users\/))[^/\\\s"'):]+/g;
const URL_QUERY = /(https?:\/\/[^\s"')?#]*)[?#][^\s"')]*/g;
const OWN_ORIGIN = /vale:\/\/localhost|https?:\/\/vale\.localhost|https?:\/\/localhost:\d+/g;
const TOKEN = /\bsk-[A-Za-z0-9_-]{8,}|(?<![A-Za-z0-9_-])[A-Za-z0-9_-]{32,}(?![A-Za-z0-9_-])/g;
const NUMBER = /\d[\d -]{7,}\d/g;
const QUOTED = /(["'`\u201c\u300c])[^"'`\u201d\u300d\n]{24,}(["'`\u201d\u300d])/g;

/** The text with e-mail addresses, home folders, queries, the page's origins, tokens, long numbers and long quotes replaced. */
export function scrub(text: string, max: number): string {
  const scrubbed = text
    .replace(EMAIL, "[email]")
    .replace(HOME, "~")
    .replace(URL_QUERY, "$1")
    .replace(OWN_ORIGIN, "")
    .replace(TOKEN, "[token]")
    .replace(NUMBER, "[num]")
    .replace(QUOTED, "$1[text]$2")
    .replace(/\s*\n/g, "\n")
    .trim();
  return scrubbed.length > max ? `${scrubbed.slice(0, max - 1)}…` : scrubbed;
}

/** 32-bit djb2 of the text's UTF-16 code units, written unsigned in base 36. */
function djb2(text: string): string {
  let hash = 5381;
  for (let index = 0; index < text.length; index += 1) hash = (Math.imul(hash, 33) + text.charCodeAt(index)) | 0;
  return (hash >>> 0).toString(36);
}

/** The same kind of error from the same place gives the same fingerprint, whatever numbers its message holds. */
export function fingerprint(kind: string, message: string, stack: string | null): string {
  const line = (stack ?? "").split("\n").find((entry) => entry.includes("at ") || entry.includes("@")) ?? "";
  return djb2(`${kind}|${message.replace(/\d+/g, "#")}|${line.replace(/:\d+/g, "")}`);
}
