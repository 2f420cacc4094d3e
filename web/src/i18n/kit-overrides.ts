import type { KitOverrides } from "@/kit";
import { supportedLocales, type Locale } from "./locale";
import { translationTables } from "./tables";

type NamespaceOverrides = Record<string, Record<string, string>>;

/** The application's own Japanese wording of the kit's texts; each is also a translation key. */
export const kitTextOverrides: NamespaceOverrides = {
  shell: {
    guest: "ゲスト",
    settings: "設定",
    logOut: "サインアウト",
    resize: "サイドバーの幅",
    collapse: "サイドバーを畳む",
    collapseWithShortcut: "サイドバーを畳む（⌘B）",
    open: "サイドバーを開く",
    openWithShortcut: "サイドバーを開く（⌘B）",
    signedOut: "サインインしていません",
  },
  guide: {
    none: "AI",
    cards: "先生",
    portrait: "{name}の絵",
    profile: "詳しく見る",
    title: "あなたの先生を選んでください",
    note: "相談・ふりかえり・会話の訂正で話しかけてくれる先生です。話し方と雰囲気が変わります（あとから右上でいつでも変えられます）。",
    later: "あとで",
    menuNote: "話し方と雰囲気が変わります（問題や採点の内容は同じです）",
    launchTitle: "{name}に質問する",
    launchTitleNone: "質問する",
    launch: "先生とのチャット",
    role: "いまの先生",
    roleNone: "質問・相談",
    switchHint: "先生を切り替える",
    switchRole: "先生",
    switchAction: "切り替え",
    reset: "新しく話す",
    closeHint: "閉じる（Esc）",
    close: "閉じる",
    input: "先生に質問する",
    stop: "停止",
    send: "送信",
  },
  settings: {
    title: "設定",
    sections: "設定の区分",
    close: "閉じる",
    themeLabel: "テーマ",
    themeSystem: "OS に合わせる",
    themeLight: "ライト",
    themeDark: "ダーク",
    badgeChecking: "確認中…",
    badgeNotFound: "未導入",
    badgeLoggedOut: "未サインイン",
    badgeReady: "利用可能",
    badgeUnavailable: "使えません",
    badgeLimited: "上限到達",
    claudeNotFound: "Claude を使うための準備が必要です。",
    claudeInstall: "Claude を使う準備",
    claudeInstallNote:
      "Anthropic の公式の配信元から取り、このアプリのフォルダに置きます（約 250MB・初回だけ）。起動したら自動で用意し、PC に入っている接続用ツールは使いません",
    claudeLogin: "Claude にサインイン",
    claudeLoginNote:
      "ブラウザで Claude のサインイン画面が開きます。サインインの情報は接続用ツールが預かり、このアプリは読みません",
    claudeInUse:
      "このアプリが用意した Claude の接続用ツール（{version}）を使っています。1 日 1 回、新しい版を確かめます",
    claudePreparing: "Claude を使う準備をしています…（約 250MB・初回だけ）",
    codexNotFound: "ChatGPTを使うための準備が必要です。",
    codexInstall: "ChatGPTを使う準備",
    codexInstallNote:
      "OpenAI の公式の配信元から取り、このアプリのフォルダに置きます（約 150MB・初回だけ）。起動したら自動で用意し、PC に入っている接続用ツールは使いません",
    codexLogin: "ChatGPT にサインイン",
    codexLoginNote:
      "ブラウザで ChatGPT のサインイン画面が開きます。サインインの情報は接続用ツールが預かり、このアプリは読みません",
    codexInUse:
      "このアプリが用意した ChatGPT の接続用ツール（{version}）を使っています。1 日 1 回、新しい版を確かめます",
    codexPreparing: "ChatGPT を使う準備をしています…（約 150MB・初回だけ）",
    cliRelogin: "サインインし直す",
    cliSigningIn: "ブラウザでサインインしています…",
    cliCancel: "やめる",
    cliRetry: "もう一度入れる",
    cliInstallFailed: "入れられませんでした。ネットワークを確かめて、もう一度お試しください",
    cliLoginFailed: "サインインできませんでした。もう一度お試しください",
    updateAvailable: "新しい版 {version} があります。",
    updateInstall: "更新して再起動",
    updateDownloading: "ダウンロード中…",
    updateDownloadingProgress: "ダウンロード中…（{percent}%）",
    updateUnsupported: "このアプリでは自動更新を使いません（開発用のアプリ・ブラウザ）。",
    updateCurrent: "いまの版:",
    updateLatest: "最新の版です",
    updateLatestChecked: "最新の版です（{at} に確かめました）",
    updateChecking: "確かめています…",
    updateCheck: "確認する",
    updateCheckFailed: "更新を確かめられませんでした: {detail}",
    updateFailed: "更新に失敗しました: {detail}",
    updateLater: "あとで",
    gitAbout: "リポジトリの新しい変更を、起動のあとと 24 時間ごとに確かめます。入れるのは押したときだけです。",
    gitAvailable: "リポジトリに新しい変更が {count} 件あります。",
    gitAvailableMany: "リポジトリに新しい変更が {count} 件以上あります。",
    gitInstall: "入れる",
    gitInstalling: "入れています…",
    gitBlocked:
      "書きかけのファイルが入ってくる変更と重なるので、今は入れられません（ほかのセッションの作業かもしれません）: {files}",
    gitAhead: "ここにだけあるコミットが {count} 件あるので、早送りでは入れられません。",
    gitInstalled: "変更を入れました。開発用サーバーが 1〜2 分のうちにアプリを作り直し、自動で起動し直します。",
    gitNeedsInstall: "依存が変わったので、終わったら依存を入れ直してから起動し直してください。",
  },
  chat: {
    jumpToBottom: "いちばん下へ",
    thinking: "考え中…",
    copy: "コピー",
    copied: "✓ コピー済",
    rateUp: "役に立った",
    rateDown: "いまひとつ",
    rated: "ありがとうございます",
    keys: "Enter で送信・Shift+Enter で改行",
    label: "メッセージ",
    model: "使うモデル",
    defaultModel: "モデル: 既定",
    send: "送信",
    stop: "停止",
    mic: "音声入力",
    micHint: "話して入力",
    micStop: "停止",
  },
  ai: {
    modelHintFable: "最上位・使える量が少ない",
    modelHintOpus: "高精度",
    modelHintSonnet: "バランス型・既定",
    modelHintHaiku: "高速・使える量が多い",
    effortAuto: "既定 (Claude に任せる)",
    effortLow: "速く",
    effortMedium: "ふつう",
    effortHigh: "じっくり",
    effortXhigh: "とても深く",
    effortMax: "最大",
  },
};

function overridesIn(locale: Locale): NamespaceOverrides {
  const table = translationTables[locale];
  const namespaces = Object.entries(kitTextOverrides).map(([namespace, texts]) => {
    const entries = Object.entries(texts).flatMap(([key, text]): [string, string][] => {
      if (!table) return [[key, text]];
      const translated = table.get(text);
      return translated ? [[key, translated]] : [];
    });
    return [namespace, Object.fromEntries(entries)];
  });
  return Object.fromEntries(namespaces) as NamespaceOverrides;
}

/**
 * The overrides per locale, each built the first time the kit reads it, so that only the learner's
 * language is translated: Japanese as written; in the other locales only the entries that the
 * locale's table translates, so the rest fall back to the kit's English.
 * Placeholders stay unfilled here; the kit fills them at lookup. A locale read before its table is
 * in is built again at the next read, so it is not left untranslated.
 */
export const localizedKitOverrides: KitOverrides = {};
for (const locale of supportedLocales) {
  let built: NamespaceOverrides | undefined;
  Object.defineProperty(localizedKitOverrides, locale, {
    enumerable: true,
    get: () => {
      if (built) return built;
      const overrides = overridesIn(locale);
      if (locale === "ja" || translationTables[locale]) built = overrides;
      return overrides;
    },
  });
}
