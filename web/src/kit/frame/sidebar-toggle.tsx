import { PanelLeft } from "lucide-react";
import { cn } from "@/kit/cn";
import { useShellText } from "@/kit/text/shell-texts";

type SidebarToggleProps = { action: "collapse" | "open"; onClick: () => void; className?: string };

export function SidebarToggle({ action, onClick, className }: SidebarToggleProps) {
  const text = useShellText();
  return (
    <button
      type="button"
      className={cn("vu-icon-btn", className)}
      title={text(action === "collapse" ? "collapseWithShortcut" : "openWithShortcut")}
      aria-label={text(action)}
      data-testid={action === "collapse" ? "sidebar-collapse" : "sidebar-open"}
      onClick={onClick}
    >
      <PanelLeft size={16} aria-hidden />
    </button>
  );
}
