// Version texts as the update feed and the release notes write them: 1.2.3, v1.2.3, 1.2.3-beta.2.

interface ParsedVersion {
  numbers: [number, number, number];
  pre: string | null;
}

function parseVersion(text: string): ParsedVersion {
  const trimmed = text.trim();
  const bare = trimmed.startsWith("v") ? trimmed.slice(1) : trimmed;
  const dash = bare.indexOf("-");
  const main = dash === -1 ? bare : bare.slice(0, dash);
  const pre = dash === -1 ? null : bare.slice(dash + 1);
  const parts = main.split(".").map((part) => {
    const value = Number.parseInt(part, 10);
    return Number.isNaN(value) ? 0 : value;
  });
  return { numbers: [parts[0] ?? 0, parts[1] ?? 0, parts[2] ?? 0], pre };
}

// Made on the first comparison of two pre-releases: a collator takes tens of milliseconds to build,
// which start-up, reading this module for the update check, does not spend.
let preReleaseOrder: Intl.Collator | undefined;

/** Negative when a is older than b, positive when newer, 0 when they name the same release. */
export function compareVersions(a: string, b: string): number {
  const left = parseVersion(a);
  const right = parseVersion(b);
  for (let index = 0; index < 3; index += 1) {
    const difference = left.numbers[index] - right.numbers[index];
    if (difference !== 0) return Math.sign(difference);
  }
  if (left.pre === right.pre) return 0;
  // A release is newer than any of its pre-releases.
  if (left.pre === null) return 1;
  if (right.pre === null) return -1;
  preReleaseOrder ??= new Intl.Collator("en", { numeric: true });
  return Math.sign(preReleaseOrder.compare(left.pre, right.pre));
}
