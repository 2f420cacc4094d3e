import { useState } from "react";
import { localizedKitOverrides } from "@/i18n/kit-overrides";
import { useExternalState } from "@/kit/hooks/use-external-state";
import { KitTextProvider } from "@/kit/text/kit-text";
import { GuideChatPanel } from "@/kit/guide/chat/guide-chat-panel";
import { GuideLauncher } from "@/kit/guide/guide-launcher";
import { GuidePick } from "@/kit/guide/guide-pick";
import { GuideProvider } from "@/kit/guide/guide-provider";
import { fakeGuides } from "@/kit/guide/testing/fake-guides";
import { scriptedChat, type ReplyScript } from "./scripted-chat";

// A page for the browser test only: the guide pieces over made-up guides and a scripted chat.

declare global {
  interface Window {
    __guideShowcase?: ReplyScript;
  }
}

const { controller, script, reopen } = scriptedChat();
window.__guideShowcase = script;

const pages = ["home", "weakness", "review"];

// Drawn in place so the page asks nothing of the network; Toma and "no guide" show their glyphs.
const miraPicture = `data:image/svg+xml,${encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" fill="#5b6bb5"/>' +
    '<circle cx="32" cy="26" r="12" fill="#f3e2cf"/><rect x="14" y="42" width="36" height="22" rx="11" fill="#f3e2cf"/></svg>',
)}`;
const guides = { ...fakeGuides, images: { mira: { face: miraPicture, portrait: miraPicture } } };

export function GuideShowcase() {
  const [persona, setPersona] = useState("none");
  const [page, setPage] = useState("home");
  const { open } = useExternalState(controller.state);
  const guide = guides.personaOf(persona);
  return (
    <KitTextProvider locale="ja" platform="linux" overrides={localizedKitOverrides}>
      <GuideProvider {...guides}>
        <div style={{ padding: 16, fontSize: 13, maxWidth: 760 }}>
          <header style={{ display: "flex", alignItems: "center", gap: 16, marginBottom: 12 }}>
            <GuideLauncher guide={guide} open={open} faceSize={88} onToggle={open ? controller.close : reopen} />
            <span data-testid="showcase-page">{page}</span>
          </header>
          <GuidePick current={persona} onPick={setPersona} onLater={() => {}} />
        </div>
        <GuideChatPanel
          chat={controller}
          guide={guide}
          current={persona}
          onPickGuide={setPersona}
          appLinks={{ scheme: "quill", path: "page", has: (id) => pages.includes(id), open: setPage }}
          starters={["このアプリの使い方は？", "今日は何から始める？"]}
          onRate={() => {}}
          footer="AI の答えはまちがうことがあります"
        />
      </GuideProvider>
    </KitTextProvider>
  );
}
