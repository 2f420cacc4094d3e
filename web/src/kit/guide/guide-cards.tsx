import { cn } from "@/kit/cn";
import { GuideLines } from "./guide-lines";
import { GuideProfile } from "./guide-profile";
import { useGuides } from "./guide-provider";
import { useGuideText } from "./guide-text";
import { noGuideGlyph, type GuideView } from "./guide-view";

type GuideCardsProps = { current: string; onPick: (id: string) => void; profiles?: boolean };

export function GuideCards({ current, onPick, profiles = false }: GuideCardsProps) {
  const { choices, personaOf } = useGuides();
  const text = useGuideText();
  return (
    <ul className="vu-guide-cards" role="listbox" aria-label={text("cards")}>
      {choices.map((id) => {
        const guide = personaOf(id);
        const withProfile = profiles && guide !== null && guide.background.length + guide.character.length > 0;
        return (
          <li key={id}>
            <GuideCard id={id} guide={guide} selected={id === current} onPick={onPick} />
            {withProfile && <GuideProfile guide={guide} />}
          </li>
        );
      })}
    </ul>
  );
}

type GuideCardProps = { id: string; guide: GuideView | null; selected: boolean; onPick: (id: string) => void };

function GuideCard({ id, guide, selected, onPick }: GuideCardProps) {
  const portrait = useGuides().images[id]?.portrait;
  const text = useGuideText();
  return (
    <button
      type="button"
      role="option"
      aria-selected={selected}
      className={cn("vu-guide-card w-full", selected && "on")}
      data-testid="guide-option"
      data-id={id}
      onClick={() => onPick(id)}
    >
      <span className="vu-guide-card-photo">
        {guide && portrait ? (
          <img
            src={portrait}
            alt={text("portrait", { name: guide.name })}
            draggable={false}
            data-testid="guide-portrait"
          />
        ) : (
          <span
            className={cn("vu-guide-card-glyph", !guide && "vu-none")}
            style={{ background: guide?.color }}
            aria-hidden="true"
          >
            {guide?.glyph ?? noGuideGlyph}
          </span>
        )}
      </span>
      {selected && (
        <span className="vu-guide-card-check" aria-hidden="true">
          ✓
        </span>
      )}
      <GuideLines guide={guide} />
    </button>
  );
}
