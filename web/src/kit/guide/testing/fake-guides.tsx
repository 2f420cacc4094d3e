import type { ReactNode } from "react";
import { KitTextProvider } from "@/kit/text/kit-text";
import { GuideProvider, type Guides } from "@/kit/guide/guide-provider";
import type { GuideView } from "@/kit/guide/guide-view";

// Made-up guides for tests and the browser showcase: one with pictures, one with its glyph only.

export const mira: GuideView = {
  id: "mira",
  name: "Mira",
  role: "文法の先生",
  intro: "落ち着いて一緒に考えます。",
  sample: "一歩ずつ進めましょう。",
  glyph: "☾",
  color: "#5b6bb5",
  background: ["出身: 港町", ":コロンで始まる行"],
  character: ["性格：穏やか", "よく笑う"],
};

export const toma: GuideView = {
  id: "toma",
  name: "Toma",
  role: "",
  intro: "元気に励まします。",
  sample: "いけるいける！",
  glyph: "☀",
  color: "#c9772b",
  background: [],
  character: [],
};

const views: Record<string, GuideView> = { mira, toma };

export const fakeGuides: Guides = {
  choices: ["mira", "toma", "none"],
  personaOf: (id) => views[id] ?? null,
  images: { mira: { face: "mira-face.webp", portrait: "mira-portrait.webp" } },
};

export function WithGuides({ children, guides = fakeGuides }: { children: ReactNode; guides?: Guides }) {
  return (
    <KitTextProvider locale="ja">
      <GuideProvider {...guides}>{children}</GuideProvider>
    </KitTextProvider>
  );
}
