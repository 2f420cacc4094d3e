import { useEffect, useRef, useState } from "react";
import { formatDate } from "@/i18n/format";
import { translate } from "@/i18n/translate";
import { cn } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import type { Announcement } from "@/shell/store/appState";
import { unreadCount, visibleAnnouncements } from "./announcements";

export interface AnnouncementBellProps {
  now: () => number;
  markRead: (ids: string[]) => Promise<void>;
  openLink: (url: string) => void;
}

/** The header's bell: hidden while nothing is shown, with the unread count on its corner. */
export function AnnouncementBell({ now, markRead, openLink }: AnnouncementBellProps) {
  const { announcements, announcementsRead } = useAppState();
  const [open, setOpen] = useState(false);
  const [anchor, setAnchor] = useState<{ top: number; right: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const at = now();
  const visible = visibleAnnouncements(announcements, at);
  const unread = unreadCount(announcements, announcementsRead, at);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  if (visible.length === 0) return null;

  const toggle = () => {
    if (open) {
      setOpen(false);
      return;
    }
    const rect = button.current?.getBoundingClientRect();
    setAnchor(rect ? { top: rect.bottom + 6, right: window.innerWidth - rect.right } : { top: 44, right: 8 });
    setOpen(true);
    void markRead(visible.map((item) => item.id)).catch(() => {});
  };

  const label = translate("お知らせ");
  return (
    <>
      <button
        ref={button}
        type="button"
        data-testid="announcement-bell"
        title={label}
        aria-label={label}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={toggle}
        className="relative inline-flex items-center justify-center rounded-full border border-border bg-background hover:bg-muted"
        style={{ width: 38, height: 38, fontSize: 17 }}
      >
        <span aria-hidden>🔔</span>
        {unread > 0 && (
          <span
            data-testid="announcement-unread"
            className="absolute rounded-full bg-destructive text-destructive-foreground"
            style={{
              top: -3,
              right: -3,
              minWidth: 17,
              height: 17,
              fontSize: 10.5,
              lineHeight: "17px",
              padding: "0 4px",
            }}
          >
            {unread}
          </span>
        )}
      </button>
      {open && anchor && (
        <div className="fixed inset-0" style={{ zIndex: 60 }} onClick={() => setOpen(false)}>
          <div
            role="dialog"
            aria-label={label}
            data-testid="announcement-list"
            className="absolute rounded-lg border border-border bg-surface text-foreground shadow-lg"
            style={{
              top: anchor.top,
              right: anchor.right,
              width: 360,
              maxHeight: "70vh",
              overflowY: "auto",
              padding: 12,
            }}
            onClick={(event) => event.stopPropagation()}
          >
            <h2 className="m-0" style={{ fontSize: 14, fontWeight: 700, marginBottom: 8 }}>
              {label}
            </h2>
            <div className="flex flex-col gap-2">
              {visible.map((item) => (
                <AnnouncementItem key={item.id} item={item} openLink={openLink} />
              ))}
            </div>
          </div>
        </div>
      )}
    </>
  );
}

function AnnouncementItem({ item, openLink }: { item: Announcement; openLink: (url: string) => void }) {
  const important = item.level === "important";
  return (
    <article
      data-testid="announcement-item"
      className={cn("rounded-md border", important ? "border-primary-line bg-primary-soft" : "border-border bg-muted")}
      style={{ padding: "8px 10px", fontSize: 12.5, lineHeight: 1.6 }}
    >
      <div className="text-muted-foreground" style={{ fontSize: 11 }}>
        {formatDate(item.publishedAt)}
        {important && <strong style={{ marginLeft: 6 }}>{translate("重要")}</strong>}
      </div>
      <div style={{ fontWeight: 600 }}>{item.title}</div>
      {item.body !== "" && <p className="m-0 whitespace-pre-line">{item.body}</p>}
      {item.linkUrl !== null && (
        <button
          type="button"
          className="cursor-pointer border-0 bg-transparent p-0 text-primary underline"
          onClick={() => item.linkUrl && openLink(item.linkUrl)}
        >
          {`${item.linkLabel ?? translate("詳しく見る")} ↗`}
        </button>
      )}
    </article>
  );
}
