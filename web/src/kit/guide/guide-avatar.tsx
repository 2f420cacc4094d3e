import { useGuides } from "./guide-provider";
import { noGuideGlyph, type GuideView } from "./guide-view";

type GuideAvatarProps = { guide: GuideView | null; size?: number };

/** The guide's face picture, else its glyph on its colour; "no guide" shows the plain-voice glyph. */
export function GuideAvatar({ guide, size = 22 }: GuideAvatarProps) {
  const face = useGuides().images[guide?.id ?? ""]?.face;
  if (guide && face) {
    return (
      <img
        className="vu-guide-avatar vu-photo"
        src={face}
        alt=""
        width={size}
        height={size}
        draggable={false}
        data-testid="guide-face"
        style={{ width: size, height: size }}
      />
    );
  }
  return (
    <span
      className={guide ? "vu-guide-avatar" : "vu-guide-avatar vu-none"}
      aria-hidden="true"
      style={{ width: size, height: size, fontSize: Math.round(size * 0.5), background: guide?.color }}
    >
      {guide?.glyph ?? noGuideGlyph}
    </span>
  );
}
