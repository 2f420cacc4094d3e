import { GuideCards } from "./guide-cards";
import { useGuides } from "./guide-provider";
import { useGuideText } from "./guide-text";

type GuidePickProps = { current: string; onPick: (id: string) => void; onLater: () => void };

/** The first-run picker; "later" keeps the current guide. */
export function GuidePick({ current, onPick, onLater }: GuidePickProps) {
  const text = useGuideText();
  const name = useGuides().personaOf(current)?.name ?? text("none");
  return (
    <section className="vu-guide-pick" data-testid="guide-pick">
      <h2>{text("title")}</h2>
      <p className="vu-muted vu-small">{text("note")}</p>
      <GuideCards current={current} onPick={onPick} />
      <button type="button" className="vu-button vu-quiet" data-testid="guide-pick-later" onClick={onLater}>
        {text("later", { name })}
      </button>
    </section>
  );
}
