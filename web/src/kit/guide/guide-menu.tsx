import { cn } from "@/kit/cn";
import { GuideAvatar } from "./guide-avatar";
import { GuideLines } from "./guide-lines";
import { useGuides } from "./guide-provider";
import { useGuideText } from "./guide-text";

export const guideMenuWidth = 392;
export const guideMenuMargin = 8;

type GuideMenuProps = {
  current: string;
  top: number;
  left: number;
  onClose: () => void;
  onPick: (id: string) => void;
};

/** The switcher's pop-up: one radio item per guide over an overlay that closes it. */
export function GuideMenu({ current, top, left, onClose, onPick }: GuideMenuProps) {
  const { choices, personaOf } = useGuides();
  const text = useGuideText();
  const choose = (id: string) => {
    onClose();
    onPick(id);
  };
  return (
    <div className="vu-guide-menu-overlay" data-testid="guide-menu-overlay" onClick={onClose}>
      <div
        className="vu-guide-menu"
        role="menu"
        data-testid="guide-menu"
        style={{ top, left, maxHeight: window.innerHeight - (top + guideMenuMargin) }}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="vu-guide-menu-note">{text("menuNote")}</div>
        {choices.map((id) => {
          const guide = personaOf(id);
          const selected = id === current;
          return (
            <button
              key={id}
              type="button"
              role="menuitemradio"
              aria-checked={selected}
              className={cn("vu-guide-menu-item", selected && "on")}
              data-testid="guide-menu-option"
              data-id={id}
              autoFocus={selected}
              onClick={() => choose(id)}
            >
              <GuideAvatar guide={guide} size={56} />
              <GuideLines guide={guide} />
              {selected && <span className="vu-guide-menu-check">✓</span>}
            </button>
          );
        })}
      </div>
    </div>
  );
}

/** Below the switcher, kept inside the window with the menu's margin on either side. */
export function guideMenuPosition(switcher: { bottom: number; left: number }, windowWidth: number) {
  const rightmost = windowWidth - guideMenuWidth - guideMenuMargin;
  return {
    top: switcher.bottom + 6,
    left: Math.max(guideMenuMargin, Math.min(switcher.left, rightmost)),
  };
}
