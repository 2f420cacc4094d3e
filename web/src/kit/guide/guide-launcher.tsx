import { MessageCircle } from "lucide-react";
import { cn } from "@/kit/cn";
import { GuideAvatar } from "./guide-avatar";
import { useGuideText } from "./guide-text";
import type { GuideView } from "./guide-view";

/** Faces this large get the large launcher form. */
const bigFaceSize = 64;

type GuideLauncherProps = { guide: GuideView | null; open: boolean; faceSize?: number; onToggle: () => void };

/** The pill in the page header that opens and closes the guide chat. */
export function GuideLauncher({ guide, open, faceSize = 44, onToggle }: GuideLauncherProps) {
  const text = useGuideText();
  return (
    <button
      type="button"
      className={cn("vu-guide-launch", open && "open", faceSize >= bigFaceSize && "vu-big")}
      data-testid="guide-launch"
      aria-expanded={open}
      aria-label={text("launch")}
      title={guide ? text("launchTitle", { name: guide.name }) : text("launchTitleNone")}
      onClick={onToggle}
    >
      <span className="vu-guide-launch-face">
        <GuideAvatar guide={guide} size={faceSize} />
        <span className="vu-guide-launch-mark">
          <MessageCircle size={11} strokeWidth={2.4} aria-hidden="true" />
        </span>
      </span>
      <span className="vu-guide-launch-text">
        <span className="vu-guide-launch-label">{text(guide ? "role" : "roleNone")}</span>
        <b className="vu-guide-launch-name" data-testid="guide-launch-name">
          {guide?.name ?? text("none")}
        </b>
        {guide?.role ? <span className="vu-guide-launch-role">{guide.role}</span> : null}
      </span>
    </button>
  );
}
