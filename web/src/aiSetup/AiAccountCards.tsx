// The account cards of the two AI tools: what is installed and signed in, the install, sign-in and
// sign-out buttons, and ChatGPT's usage. They only read the app store and call the readiness actions.
import { useState, type ReactNode } from "react";
import { Button, EngineCard, type EngineBadge, type StatusTone } from "@/kit";
import { formatDate } from "@/i18n/format";
import { currentLocale, localeTag } from "@/i18n/locale";
import { markText, translate } from "@/i18n/translate";
import { clock } from "@/shell/clock/clock";
import type { AppState, DownloadProgress, ToolFailure } from "@/shell/store/appState";
import type { ReadinessActions } from "./readinessActions";
import { codexUsageView, usageLimited, windowLabel } from "./codexUsage";
import { DownloadProgressLine } from "./DownloadProgressLine";

type Tool = "claude" | "codex";

const toolTexts = {
  claude: {
    notFound: markText("Claude を使うための準備が必要です。"),
    install: markText("Claude を使う準備"),
    installNote: markText(
      "Anthropic の公式の配信元から取り、このアプリのフォルダに置きます（約 250MB・初回だけ）。起動したら自動で用意し、PC に入っている接続用ツールは使いません",
    ),
    login: markText("Claude にサインイン"),
    loginNote: markText(
      "ブラウザで Claude のサインイン画面が開きます。サインインの情報は接続用ツールが預かり、このアプリは読みません",
    ),
    inUse: markText(
      "このアプリが用意した Claude の接続用ツール（{version}）を使っています。1 日 1 回、新しい版を確かめます",
    ),
    preparing: markText("Claude を使う準備をしています…（約 250MB・初回だけ）"),
  },
  codex: {
    notFound: markText("ChatGPTを使うための準備が必要です。"),
    install: markText("ChatGPTを使う準備"),
    installNote: markText(
      "OpenAI の公式の配信元から取り、このアプリのフォルダに置きます（約 150MB・初回だけ）。起動したら自動で用意し、PC に入っている接続用ツールは使いません",
    ),
    login: markText("ChatGPT にサインイン"),
    loginNote: markText(
      "ブラウザで ChatGPT のサインイン画面が開きます。サインインの情報は接続用ツールが預かり、このアプリは読みません",
    ),
    inUse: markText(
      "このアプリが用意した ChatGPT の接続用ツール（{version}）を使っています。1 日 1 回、新しい版を確かめます",
    ),
    preparing: markText("ChatGPT を使う準備をしています…（約 150MB・初回だけ）"),
  },
};

export type SetupStage = "checking" | "signingIn" | "ready" | "preparing" | "missing";

export function setupStage(
  status: { available: boolean } | null,
  state: { installing: boolean; signingIn: boolean },
): SetupStage {
  if (status === null) return "checking";
  if (status.available) return state.signingIn ? "signingIn" : "ready";
  return state.installing ? "preparing" : "missing";
}

interface SetupBlockProps {
  tool: Tool;
  version: string | null;
  installing: boolean;
  /** The running install's download, once it reported. */
  download: DownloadProgress | null;
  signingIn: boolean;
  /** The sign-in address the tool printed while its sign-in waits. */
  signInAddress: string | null;
  error: ToolFailure | null;
  status: { available: boolean; loggedIn: boolean } | null;
  onInstall(): void;
  onSignIn(): void;
  onCancel(): void;
}

/** Install, sign-in and their progress and errors for one tool. */
export function ToolSetupBlock(props: SetupBlockProps) {
  const { tool, status, error } = props;
  const texts = toolTexts[tool];
  const stage = setupStage(status, props);
  const note = (text: string) => (
    <p className="m-0 text-muted-foreground" style={{ fontSize: 12 }}>
      {text}
    </p>
  );
  return (
    <div className="vu-cli-setup flex flex-col gap-2" data-testid={`cli-setup-${tool}`}>
      {stage === "preparing" && (
        <p className="vu-cli-preparing m-0" data-testid={`cli-preparing-${tool}`}>
          {translate(texts.preparing)}
        </p>
      )}
      {stage === "preparing" && props.download && <DownloadProgressLine tool={tool} progress={props.download} />}
      {stage === "missing" && (
        <>
          <p className="m-0">{translate(texts.notFound)}</p>
          <Button className="self-start" data-testid={`cli-install-${tool}`} onClick={props.onInstall}>
            {error?.kind === "install" ? translate("もう一度入れる") : translate(texts.install)}
          </Button>
        </>
      )}
      {(stage === "preparing" || stage === "missing") && note(translate(texts.installNote))}
      {(stage === "ready" || stage === "signingIn") && props.version !== null && (
        <p className="m-0 text-muted-foreground" style={{ fontSize: 12 }} data-testid={`cli-in-use-${tool}`}>
          {translate(texts.inUse, { version: props.version })}
        </p>
      )}
      {stage === "signingIn" && (
        <div className="flex items-center gap-2" data-testid={`cli-signing-in-${tool}`}>
          <span>{translate("ブラウザでサインインしています…")}</span>
          <Button variant="outline" size="sm" data-testid={`cli-login-cancel-${tool}`} onClick={props.onCancel}>
            {translate("やめる")}
          </Button>
        </div>
      )}
      {stage === "signingIn" && props.signInAddress !== null && (
        <SignInAddress tool={tool} address={props.signInAddress} />
      )}
      {stage === "ready" && (
        <>
          <Button
            className="self-start"
            variant={status?.loggedIn ? "outline" : "default"}
            data-testid={`cli-login-${tool}`}
            onClick={props.onSignIn}
          >
            {status?.loggedIn ? translate("サインインし直す") : translate(texts.login)}
          </Button>
          {!status?.loggedIn && note(translate(texts.loginNote))}
        </>
      )}
      {error && (
        <div role="alert" data-testid={`cli-error-${tool}`}>
          <p className="m-0 vu-error">
            {error.kind === "install"
              ? translate("入れられませんでした。ネットワークを確かめて、もう一度お試しください")
              : translate("サインインできませんでした。もう一度お試しください")}
          </p>
          {error.detail !== "" && note(error.detail)}
        </div>
      )}
    </div>
  );
}

/** The address the tool's sign-in printed, for a learner whose browser did not open, with a copy button. */
function SignInAddress({ tool, address }: { tool: Tool; address: string }) {
  const [copied, setCopied] = useState(false);
  async function copy() {
    try {
      await navigator.clipboard.writeText(address);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  }
  return (
    <div className="flex flex-col gap-1" data-testid={`cli-signin-address-${tool}`}>
      <p className="m-0 text-muted-foreground" style={{ fontSize: 12 }}>
        {translate("ブラウザが開かないときは、このアドレスをブラウザで開いてください。")}
      </p>
      <code
        className="rounded-md border border-border bg-muted px-2 py-1 text-foreground"
        style={{ fontSize: 12, wordBreak: "break-all", userSelect: "all" }}
        data-testid={`cli-signin-address-text-${tool}`}
      >
        {address}
      </code>
      <Button
        className="self-start"
        variant="outline"
        size="sm"
        data-testid={`cli-signin-address-copy-${tool}`}
        onClick={() => void copy()}
      >
        {translate(copied ? "コピーしました" : "URL をコピー")}
      </Button>
    </div>
  );
}

interface AccountCardProps {
  id: Tool;
  glyph: ReactNode;
  name: string;
  description: string;
  present: boolean | null;
  signedIn: boolean;
  account: string | null;
  /** The status could not be read: shown as signed out, with a line saying so. */
  unreadable?: boolean;
  expired?: boolean;
  limited?: boolean;
  main: boolean;
  busy: boolean;
  setup: Omit<SetupBlockProps, "tool" | "status">;
  usage?: ReactNode;
  signOutQuestion: string;
  onSignOut(): void;
}

function toneAndBadge(present: boolean | null, signedIn: boolean, limited: boolean): [StatusTone, EngineBadge] {
  if (present === null) return ["off", "checking"];
  if (!present) return ["off", "notFound"];
  if (signedIn) return limited ? ["warn", "limited"] : ["ready", "ready"];
  return ["warn", "loggedOut"];
}

export function AiAccountCard(props: AccountCardProps) {
  const { id, present, signedIn } = props;
  const [confirming, setConfirming] = useState(false);
  const [tone, badge] = toneAndBadge(present, signedIn, props.limited ?? false);
  const ready = present === true && signedIn;
  return (
    <EngineCard
      tone={tone}
      testId={`${id}-card`}
      glyph={props.glyph}
      name={props.name}
      badge={badge}
      role={translate("AI 家庭教師")}
      detail={props.description}
    >
      {props.main && (
        <span
          className="self-start rounded-full border border-border px-2 text-muted-foreground"
          style={{ fontSize: 11 }}
          data-testid={`${id}-main-ai`}
        >
          {translate("主に使う AI")}
        </span>
      )}
      {ready && (
        <div className="flex items-center gap-2">
          <span data-testid={`${id}-account`}>{props.account ?? translate("サインイン済み")}</span>
          <Button
            variant="outline"
            size="sm"
            data-testid={`${id}-logout`}
            disabled={props.busy}
            onClick={() => setConfirming(true)}
          >
            {props.busy ? translate("処理中…") : translate("サインアウト")}
          </Button>
        </div>
      )}
      {confirming && (
        <div role="alertdialog" className="rounded-md border border-border p-3" data-testid={`${id}-logout-confirm`}>
          <p className="m-0" style={{ fontSize: 13 }}>
            {props.signOutQuestion}
          </p>
          <div className="mt-2 flex gap-2">
            <Button
              size="sm"
              data-testid={`${id}-logout-yes`}
              onClick={() => {
                setConfirming(false);
                props.onSignOut();
              }}
            >
              {translate("サインアウト")}
            </Button>
            <Button variant="outline" size="sm" data-testid={`${id}-logout-no`} onClick={() => setConfirming(false)}>
              {translate("キャンセル")}
            </Button>
          </div>
        </div>
      )}
      {present === true && !signedIn && props.expired && (
        <p role="status" className="m-0" data-testid={`${id}-signin-expired`}>
          {translate("サインインの期限が切れています。もう一度サインインしてください。")}
        </p>
      )}
      {present === true && !signedIn && props.unreadable && (
        <p role="status" className="m-0 text-muted-foreground" data-testid={`${id}-status-unreadable`}>
          {translate("状態を確認できませんでした")}
        </p>
      )}
      <ToolSetupBlock
        tool={id}
        {...props.setup}
        status={present === null ? null : { available: present, loggedIn: signedIn }}
      />
      {ready && props.usage}
    </EngineCard>
  );
}

function timeOf(seconds: number): string {
  return new Date(seconds * 1000).toLocaleTimeString(localeTag(currentLocale()), {
    hour: "2-digit",
    minute: "2-digit",
  });
}

/** ChatGPT's usage windows and credits, as the tool last logged them. */
export function CodexUsageDisplay({ usage, now = clock.now() }: { usage: unknown; now?: number }) {
  const view = codexUsageView(usage, now);
  if (!view)
    return (
      <p className="m-0 text-muted-foreground" style={{ fontSize: 12 }} data-testid="codex-usage">
        {translate("利用枠は、ChatGPT を使ったあとに表示されます。")}
      </p>
    );
  const asOf = view.asOf !== null ? new Date(view.asOf) : null;
  return (
    <div data-testid="codex-usage" className="flex flex-col gap-1" style={{ fontSize: 12 }}>
      <strong>
        {translate("利用枠")}
        {asOf !== null &&
          !Number.isNaN(asOf.getTime()) &&
          translate("（{time} 時点）", { time: timeOf(asOf.getTime() / 1000) })}
      </strong>
      {view.windows.map(({ key, window, percent, reset }) => {
        const label = windowLabel(window.windowMinutes);
        const resetNote = reset
          ? translate("回復しました")
          : window.resetsAt <= 0
            ? ""
            : window.windowMinutes >= 1440
              ? translate("{date} まで", { date: formatDate(new Date(window.resetsAt * 1000)) })
              : translate("{time} に回復", { time: timeOf(window.resetsAt) });
        return (
          <div key={key} className="flex items-center gap-2" data-testid={`codex-usage-${key}`}>
            <span style={{ minWidth: 48 }}>{translate(label.text, { count: label.count })}</span>
            <div className="h-2 flex-1 rounded bg-muted">
              <div
                className={`h-2 rounded ${percent >= 100 ? "bg-destructive" : "bg-success"}`}
                data-testid={`codex-usage-${key}-bar`}
                style={{ width: `${percent}%` }}
              />
            </div>
            <span>{Math.round(percent)}%</span>
            <span className="text-muted-foreground">{resetNote}</span>
          </div>
        );
      })}
      {view.credits && (
        <span>
          {translate("クレジット 残高 {balance}", { balance: view.credits.balance })}
          {!view.credits.hasCredits && translate("（未購入）")}
        </span>
      )}
    </div>
  );
}

type CardState = Pick<
  AppState,
  | "claudeReady"
  | "claudeAuthKnown"
  | "claudeAuth"
  | "claudeSignInExpired"
  | "claudeVersion"
  | "claudeError"
  | "claudeAuthBusy"
  | "claudeSigningIn"
  | "claudeSignInAddress"
  | "installingClaude"
  | "claudeDownload"
  | "codexReady"
  | "codexInfo"
  | "codexAuth"
  | "codexError"
  | "codexAuthBusy"
  | "codexSigningIn"
  | "codexSignInAddress"
  | "installingCodex"
  | "codexDownload"
  | "codexSignInExpired"
  | "codexUsage"
  | "mainAi"
>;

export function ClaudeCard({ state, actions }: { state: CardState; actions: ReadinessActions }) {
  return (
    <AiAccountCard
      id="claude"
      glyph={<span style={{ color: "#d97757" }}>✳</span>}
      name="Claude"
      description={translate(
        "ご自身の Claude のアカウントで AI 家庭教師を動かします。Claude の有料プラン（Pro・Max など）が必要です。初回に Anthropic の公式ツールを自動で取得します。認証情報はアプリに保存せず、この PC の Claude のサインインをそのまま使います。",
      )}
      present={state.claudeReady === true && !state.claudeAuthKnown ? null : state.claudeReady}
      signedIn={state.claudeAuth.loggedIn}
      account={state.claudeAuth.email}
      unreadable={state.claudeAuth.unknown === true}
      expired={state.claudeSignInExpired}
      main={state.mainAi === "claude"}
      busy={state.claudeAuthBusy}
      setup={{
        version: state.claudeVersion,
        installing: state.installingClaude,
        download: state.claudeDownload,
        signingIn: state.claudeSigningIn,
        signInAddress: state.claudeSignInAddress,
        error: state.claudeError,
        onInstall: () => void actions.installClaude(),
        onSignIn: () => void actions.signInClaude(),
        onCancel: () => void actions.cancelClaudeSignIn(),
      }}
      signOutQuestion={translate(
        "サインアウトすると、この PC の Claude Code（Claude アプリの Code タブを含む）も一緒にサインアウトされます (資格情報を共有しているため)。続けますか？",
      )}
      onSignOut={() => void actions.signOutClaude()}
    />
  );
}

export function CodexCard({ state, actions }: { state: CardState; actions: ReadinessActions }) {
  return (
    <AiAccountCard
      id="codex"
      glyph={<span style={{ color: "#10a37f" }}>◆</span>}
      name="ChatGPT"
      description={translate(
        "ご自身の ChatGPT のアカウントで AI 家庭教師を動かします。ChatGPT の無料プランでも使えます。初回に OpenAI の公式ツールを自動で取得します。認証情報はアプリに保存せず、この PC の ChatGPT のサインインをそのまま使います。",
      )}
      present={state.codexReady}
      signedIn={state.codexAuth.loggedIn}
      account={state.codexAuth.email}
      expired={state.codexSignInExpired}
      limited={usageLimited(state.codexUsage, clock.now())}
      main={state.mainAi === "chatgpt"}
      busy={state.codexAuthBusy}
      setup={{
        version: state.codexInfo?.present ? state.codexInfo.version : null,
        installing: state.installingCodex,
        download: state.codexDownload,
        signingIn: state.codexSigningIn,
        signInAddress: state.codexSignInAddress,
        error: state.codexError,
        onInstall: () => void actions.installCodex(),
        onSignIn: () => void actions.signInChatGpt(),
        onCancel: () => void actions.cancelChatGptSignIn(),
      }}
      usage={<CodexUsageDisplay usage={state.codexUsage} />}
      signOutQuestion={translate(
        "サインアウトすると、この PC の他の Codex（Codex のアプリや CLI）も一緒にサインアウトされます。続けますか？",
      )}
      onSignOut={() => void actions.signOutChatGpt()}
    />
  );
}
