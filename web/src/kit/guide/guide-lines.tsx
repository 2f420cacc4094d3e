import { useGuideText } from "./guide-text";
import type { GuideView } from "./guide-view";

/** Name with role, intro and sample line: the same text block on a card and in the guide menu. */
export function GuideLines({ guide }: { guide: GuideView | null }) {
  const text = useGuideText();
  return (
    <span className="vu-guide-text">
      <span>
        <b className="vu-guide-name">{guide?.name ?? text("none")}</b>
        {guide?.role ? <span className="vu-guide-role">{guide.role}</span> : null}
      </span>
      <span className="vu-guide-intro">{guide?.intro || text("noneIntro")}</span>
      {guide && <span className="vu-guide-sample">{text("sample", { text: guide.sample })}</span>}
    </span>
  );
}
