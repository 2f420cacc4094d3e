import type { ReactNode } from "react";
import { translate } from "@/i18n/translate";
import { Wordmark } from "@/kit";
import type { PageId } from "@/shell/navigation/pageIds";
import { pageEntry } from "./navigationTable";

/** Sticks flush to the top of the scrolling main area, covering its top padding. */
export function PageHeader({ page, actions }: { page: PageId; actions: ReactNode }) {
  const entry = pageEntry(page);
  return (
    <header
      data-testid="page-header"
      className="sticky z-20 flex items-center justify-between"
      style={{
        top: "-1.25rem",
        marginTop: "-1.25rem",
        padding: "1.25rem 0 0.75rem",
        gap: "1rem",
        background: "var(--color-background)",
      }}
    >
      {page === "home" ? (
        <h1>
          <Wordmark fontSize={34} />
        </h1>
      ) : (
        <h1
          data-testid="page-title"
          className="flex items-center"
          style={{ fontSize: 22, fontWeight: 700, gap: "0.5rem" }}
        >
          <span aria-hidden style={{ fontSize: 20 }}>
            {entry.glyph}
          </span>
          {translate(entry.label)}
        </h1>
      )}
      <div className="flex items-center" style={{ gap: "0.5rem" }}>
        {actions}
      </div>
    </header>
  );
}
