/** The kit's view of one guide (a tutor persona); every text is already translated. */
export type GuideView = {
  id: string;
  name: string;
  /** May be empty. */
  role: string;
  intro: string;
  sample: string;
  /** One symbol, shown on `color` when there is no picture. */
  glyph: string;
  color: string;
  /** Profile lines, each "label: value" (half-width or full-width colon). */
  background: string[];
  character: string[];
};

export type GuidePictures = { face: string; portrait: string };

export type ProfileLine = { label: string; value: string };

/** The glyph shown for "no guide". */
export const noGuideGlyph = "✦";

/**
 * Background lines first, then character lines, each split at its first colon. A line without a
 * colon, or one that starts with it, has no label and keeps the whole line as its value.
 */
export function profileLines(guide: GuideView): ProfileLine[] {
  return [...guide.background, ...guide.character].map((line) => {
    const colon = line.search(/[:：]/);
    if (colon <= 0) return { label: "", value: line };
    return { label: line.slice(0, colon), value: line.slice(colon + 1).trim() };
  });
}
