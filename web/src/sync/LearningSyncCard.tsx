import { formatDateTime } from "@/i18n/format";
import { translate } from "@/i18n/translate";
import { Button, SettingsCard } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import type { SetAsideEvent } from "@/shell/store/appState";

const namedSetAside = 5;

/** The events the account refuses, counted and named, so the learner knows what stays only here. */
function SetAsideNotice({ events }: { events: SetAsideEvent[] }) {
  const more = events.length - namedSetAside;
  return (
    <div
      data-testid="learning-sync-set-aside"
      className="text-muted-foreground"
      style={{ fontSize: 12, lineHeight: 1.6 }}
    >
      <p className="m-0">
        {translate("アカウントに保存できない記録が {count} 件あります。この端末には残っています。", {
          count: events.length,
        })}
      </p>
      <ul className="m-0" style={{ paddingLeft: "1.25rem" }}>
        {events.slice(0, namedSetAside).map((event) => (
          <li key={event.id}>
            {formatDateTime(event.ts)} {event.type}
          </li>
        ))}
        {more > 0 && <li>{translate("ほか {count} 件", { count: more })}</li>}
      </ul>
    </div>
  );
}

export interface LearningSyncCardProps {
  recordConsent: (granted: boolean) => Promise<void>;
  syncNow: () => Promise<void>;
}

/** The data section's switch for saving the study record to the account, with its last result. */
export function LearningSyncCard({ recordConsent, syncNow }: LearningSyncCardProps) {
  const { account, syncDecision, learningSync } = useAppState();
  if (!account) return null;
  const granted = syncDecision === "granted";
  const status = learningSync.busy
    ? translate("保存しています…")
    : learningSync.error
      ? learningSync.refused
        ? translate("保存できませんでした（サーバーが受け付けませんでした。次回やり直します）")
        : translate("保存できませんでした（ネットワークを確認してください。次回やり直します）")
      : learningSync.lastSyncedAt
        ? translate("最後に保存: {at}", { at: formatDateTime(learningSync.lastSyncedAt) })
        : translate("まだ保存していません");
  return (
    <SettingsCard
      testId="learning-sync-card"
      title={
        <label className="flex cursor-pointer items-center gap-2">
          <input
            type="checkbox"
            data-testid="settings-learning-sync"
            checked={granted}
            onChange={(event) => void recordConsent(event.target.checked)}
          />
          {translate("学習の記録をアカウントに保存する")}
        </label>
      }
    >
      <p className="m-0 text-muted-foreground" style={{ fontSize: 12, lineHeight: 1.6 }}>
        {translate(
          "成績・学習の履歴・AI との会話などをアカウントに保存し、別のパソコンでサインインしても続きから使えるようにします。運営は会話の内容を読まず、AI の学習にも使いません。",
        )}
      </p>
      <p className="m-0 text-muted-foreground" style={{ fontSize: 12, lineHeight: 1.6 }}>
        {translate("自分で作った問題は保存されないので、バックアップで持ち運んでください。")}
      </p>
      {granted ? (
        <>
          <div className="flex items-center gap-3" style={{ marginTop: "0.5rem" }}>
            <span
              data-testid="learning-sync-status"
              className={learningSync.error && !learningSync.busy ? "text-destructive" : "text-muted-foreground"}
              style={{ fontSize: 12 }}
            >
              {status}
            </span>
            <Button
              variant="outline"
              size="sm"
              data-testid="learning-sync-now"
              disabled={learningSync.busy}
              onClick={() => void syncNow()}
            >
              {translate("今すぐ保存")}
            </Button>
          </div>
          {learningSync.setAside.length > 0 && <SetAsideNotice events={learningSync.setAside} />}
        </>
      ) : (
        <p className="m-0 text-muted-foreground" style={{ fontSize: 12, lineHeight: 1.6, marginTop: "0.5rem" }}>
          {translate(
            "オフの間は、この端末の記録はこの端末にだけ残ります。アカウントに保存済みの記録は、アカウントを削除すると消えます。",
          )}
        </p>
      )}
    </SettingsCard>
  );
}
