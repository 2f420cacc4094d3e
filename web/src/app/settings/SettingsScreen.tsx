import { useEffect, useState, type ComponentType } from "react";
import { markText, translate } from "@/i18n/translate";
import { BackupCard } from "./cards/BackupCard";
import { clock } from "@/shell/clock/clock";
import { appServices } from "@/app/appServices";
import { AboutCard } from "./cards/AboutCard";
import { AccountSettingsCard } from "@/app/account/accountSettingsCard";
import { LearningSyncSettingsCard } from "@/app/sync/syncSettingsCard";
import { AiModelsSettingsCard, ClaudeSettingsCard, CodexSettingsCard } from "@/app/aiSetup/aiSettingsCards";
import { LanguageCard } from "./cards/LanguageCard";
import { ThemeCard } from "./cards/ThemeCard";
import { SettingsPage } from "@/kit/settings/settings-page";
import { PersonaCard } from "@/tutor/personas/PersonaCard";
import { TelemetryCard } from "@/telemetry/TelemetryCard";
import { ReleaseHistoryCard } from "@/appUpdate/ReleaseHistoryCard";
import { UpdateCard } from "@/appUpdate/UpdateCard";

export const codexUsagePeriodMs = 30_000;

type CardId =
  | "account-card"
  | "learning-sync-card"
  | "backup-card"
  | "telemetry-card"
  | "ai-models-card"
  | "persona-card"
  | "claude-card"
  | "codex-card"
  | "theme-card"
  | "language-card"
  | "app-update-settings"
  | "release-history-card"
  | "about-card";

const settingsCards: Record<CardId, ComponentType> = {
  "account-card": AccountSettingsCard,
  "learning-sync-card": LearningSyncSettingsCard,
  "backup-card": BackupCard,
  "telemetry-card": TelemetryCard,
  "ai-models-card": AiModelsSettingsCard,
  "persona-card": PersonaCard,
  "claude-card": ClaudeSettingsCard,
  "codex-card": CodexSettingsCard,
  "theme-card": ThemeCard,
  "language-card": LanguageCard,
  "app-update-settings": UpdateCard,
  "release-history-card": ReleaseHistoryCard,
  "about-card": AboutCard,
};

interface SectionEntry {
  id: string;
  label: string;
  note?: string;
  cards: CardId[];
}

export const settingsSections: SectionEntry[] = [
  { id: "account", label: markText("アカウント"), cards: ["account-card"] },
  {
    id: "data",
    label: markText("学習データ"),
    cards: ["learning-sync-card", "backup-card", "telemetry-card"],
  },
  {
    id: "tutor",
    label: markText("AI 家庭教師"),
    cards: ["ai-models-card", "persona-card"],
  },
  {
    id: "engines",
    label: markText("AI のアカウント"),
    note: markText("どちらか 1 つをつなげば、すべての機能を使えます。"),
    cards: ["claude-card", "codex-card"],
  },
  {
    id: "display",
    label: markText("表示"),
    cards: ["theme-card", "language-card"],
  },
  {
    id: "about",
    label: markText("このアプリについて"),
    cards: ["app-update-settings", "release-history-card", "about-card"],
  },
];

function SectionCards({ entry }: { entry: SectionEntry }) {
  const cards = entry.cards.map((id) => {
    const Card = settingsCards[id];
    return <Card key={id} />;
  });
  return (
    <>
      {entry.note && (
        <p className="m-0 text-muted-foreground" style={{ fontSize: 13 }}>
          {translate(entry.note)}
        </p>
      )}
      {cards.length > 0 ? (
        cards
      ) : (
        <p data-testid="settings-section-pending" className="m-0 text-muted-foreground" style={{ fontSize: 13 }}>
          {translate("この項目の設定は準備中です。")}
        </p>
      )}
    </>
  );
}

export function SettingsScreen() {
  const [current, setCurrent] = useState("account");

  useEffect(() => {
    const tools = appServices.aiTools;
    void tools.refreshClaudeStatus();
    return clock.every(codexUsagePeriodMs, () => void tools.refreshCodexUsage());
  }, []);

  return (
    <SettingsPage
      sections={settingsSections.map((entry) => ({
        id: entry.id,
        label: translate(entry.label),
        render: () => <SectionCards entry={entry} />,
      }))}
      current={current}
      onSection={(id) => {
        if (settingsSections.some((entry) => entry.id === id)) setCurrent(id);
      }}
    />
  );
}
