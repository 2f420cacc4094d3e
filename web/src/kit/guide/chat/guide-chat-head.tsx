import { RotateCcw, X } from "lucide-react";
import type { Ref } from "react";
import { cn } from "@/kit/cn";
import { GuideAvatar } from "@/kit/guide/guide-avatar";
import { useGuideText } from "@/kit/guide/guide-text";
import type { GuideView } from "@/kit/guide/guide-view";

type GuideChatHeadProps = {
  /** The switcher button, which places the menu. */
  switcherRef: Ref<HTMLButtonElement>;
  guide: GuideView | null;
  menuOpen: boolean;
  onSwitch: () => void;
  onReset: () => void;
  onClose: () => void;
};

/** The guide switcher with the reset and close buttons. */
export function GuideChatHead({ switcherRef, guide, menuOpen, onSwitch, onReset, onClose }: GuideChatHeadProps) {
  const text = useGuideText();
  return (
    <div className="vu-guide-chat-head">
      <button
        ref={switcherRef}
        type="button"
        className={cn("vu-guide-switcher", menuOpen && "open")}
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        title={text("switchHint")}
        data-testid="guide-switcher"
        onClick={onSwitch}
      >
        <GuideAvatar guide={guide} size={84} />
        <span className="vu-guide-switcher-text">
          <b className="vu-guide-name" data-testid="guide-chat-name">
            {guide?.name ?? text("fallbackName")}
          </b>
          {guide && <span className="vu-guide-switcher-intro">{guide.role || guide.intro}</span>}
          <span className="vu-guide-switcher-line">
            {text("switchRole")} · <u>{text("switchAction")}</u> {menuOpen ? "▴" : "▾"}
          </span>
        </span>
      </button>
      <button
        type="button"
        className="vu-icon-btn"
        title={text("reset")}
        aria-label={text("reset")}
        data-testid="guide-chat-reset"
        onClick={onReset}
      >
        <RotateCcw size={14} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="vu-icon-btn"
        title={text("closeHint")}
        aria-label={text("close")}
        data-testid="guide-chat-close"
        onClick={onClose}
      >
        <X size={15} aria-hidden="true" />
      </button>
    </div>
  );
}
