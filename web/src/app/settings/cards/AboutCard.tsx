import { markText, translate } from "@/i18n/translate";
import { openLegalPage, type LegalPage } from "@/shell/startup/outsideLinks";

export const legalPages: { page: LegalPage; label: string }[] = [
  { page: "terms", label: markText("利用規約") },
  { page: "privacy", label: markText("プライバシーポリシー") },
  { page: "tokushoho", label: markText("特定商取引法に基づく表記") },
];

export function AboutCard() {
  return (
    <div
      data-testid="about-card"
      className="flex flex-col"
      style={{
        borderRadius: 10,
        border: "1px solid var(--color-border)",
        background: "var(--color-surface)",
        padding: "1rem",
        gap: "0.5rem",
        fontSize: 13,
        lineHeight: 1.7,
      }}
    >
      <div style={{ fontSize: 14, fontWeight: 600 }}>{translate("このアプリについて")}</div>
      <p className="m-0">
        <strong>Quillmere Vale</strong>
        {translate(
          " は、羽根ペン（quill）で学んだことを書きとめていく、湖（mere）のほとりの静かな谷（vale）をイメージした名前です。",
        )}
        {translate("落ち着いた場所で、毎日少しずつ英語の力を育ててほしいという願いをこめています。")}
      </p>
      <p className="m-0 text-muted-foreground" style={{ fontSize: 12 }}>
        {translate("もっと良い名前・愛称のアイデアがあれば、ぜひ教えてください（ネーミング募集中）。")}
      </p>
      <div
        data-testid="legal-links"
        className="flex flex-wrap"
        style={{ gap: "0.9rem", fontSize: 12, marginTop: "0.25rem" }}
      >
        {legalPages.map(({ page, label }) => (
          <button
            key={page}
            type="button"
            data-testid={`legal-link-${page}`}
            onClick={() => void openLegalPage(page)}
            style={{
              background: "none",
              border: "none",
              padding: 0,
              color: "var(--color-primary)",
              textDecoration: "underline",
              cursor: "pointer",
              font: "inherit",
            }}
          >
            {translate(label)}
          </button>
        ))}
      </div>
    </div>
  );
}
