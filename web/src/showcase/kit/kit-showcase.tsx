import { useState } from "react";
import { localizedKitOverrides } from "@/i18n/kit-overrides";
import {
  AccountFooter,
  AppFrame,
  Button,
  Card,
  Input,
  KitTextProvider,
  Sidebar,
  SidebarNav,
  SidebarResizer,
  Wordmark,
  clampSidebarWidth,
  sidebarDefaultWidth,
  sidebarMaxWidth,
  sidebarMinWidth,
  type NavSection,
} from "@/kit";

// A page for the browser test only: the kit frame with sample content, never part of the product.

const sections: NavSection[] = [
  { title: null, items: [{ id: "home", label: "ホーム", icon: "🏠" }] },
  {
    title: "診断・計画",
    items: [
      { id: "diagnostic", label: "ライブ診断", icon: "📝" },
      { id: "goal", label: "目標設定", icon: "🎯" },
    ],
  },
  {
    title: "学習 (TOEIC)",
    items: [
      { id: "daily", label: "今日の10問", icon: "☀️" },
      { id: "weakness", label: "弱点ドリル", icon: "🩹" },
      { id: "listening", label: "リスニング", icon: "🎧" },
    ],
  },
  {
    title: "ふりかえり・記録",
    items: [
      { id: "review", label: "復習", icon: "📖" },
      { id: "progress", label: "進捗", icon: "📊" },
    ],
  },
];

const learner = { name: "山田 花子", email: "hanako@example.com", avatarUrl: null };

function showTheme(theme: string) {
  document.documentElement.dataset.theme = theme;
}

export function KitShowcase() {
  const [page, setPage] = useState("home");
  const [collapsed, setCollapsed] = useState(false);
  const [width, setWidth] = useState(232);
  const [preview, setPreview] = useState<number | null>(null);
  const [theme, setTheme] = useState(document.documentElement.dataset.theme ?? "light");
  const chooseTheme = (next: string) => {
    showTheme(next);
    setTheme(next);
  };

  const sidebar = (
    <Sidebar
      brand={<Wordmark fontSize={14} />}
      rail={collapsed}
      onCollapse={() => setCollapsed(true)}
      onOpen={() => setCollapsed(false)}
    >
      <SidebarNav sections={sections} current={page} onSelect={setPage} compact={collapsed} />
      <AccountFooter
        user={learner}
        sub="TOEIC 730 点を目指して"
        fallbackInitial="👤"
        compact={collapsed}
        onOpenSettings={() => setPage("settings")}
        onSignOut={() => {}}
      />
      {!collapsed && (
        <SidebarResizer
          width={preview ?? width}
          min={sidebarMinWidth}
          max={sidebarMaxWidth}
          defaultWidth={sidebarDefaultWidth}
          onPreview={(proposed) => setPreview(Math.min(sidebarMaxWidth, Math.max(sidebarMinWidth, proposed)))}
          onCommit={(proposed) => {
            setPreview(null);
            setWidth(clampSidebarWidth(proposed));
          }}
        />
      )}
    </Sidebar>
  );

  return (
    <KitTextProvider locale="ja" platform="linux" overrides={localizedKitOverrides}>
      <div style={{ height: "100vh", fontSize: 13 }}>
        <AppFrame collapsed={collapsed} sidebarWidth={preview ?? width} railWidth={56} sidebar={sidebar}>
          <main className="overflow-y-auto px-6 pt-5 pb-10" data-testid="showcase-main">
            <div className="mx-auto flex max-w-[1100px] flex-col gap-5">
              <header className="flex items-center justify-between gap-4">
                <h1>
                  <Wordmark fontSize={34} />
                </h1>
                <div className="vu-seg" role="radiogroup" aria-label="テーマ">
                  {["light", "dark"].map((choice) => (
                    <button
                      key={choice}
                      type="button"
                      role="radio"
                      aria-checked={theme === choice}
                      className={theme === choice ? "on" : undefined}
                      data-testid={`showcase-theme-${choice}`}
                      onClick={() => chooseTheme(choice)}
                    >
                      {choice === "light" ? "ライト" : "ダーク"}
                    </button>
                  ))}
                </div>
              </header>

              <div className="grid grid-cols-3 gap-4">
                {[
                  ["連続学習", "12 日", "今週は 5 日"],
                  ["今日の10問", "8 / 10", "あと 2 問"],
                  ["予想スコア", "735", "先週より +20"],
                ].map(([label, value, note]) => (
                  <Card key={label} className="p-4">
                    <div className="text-xs text-muted-foreground">{label}</div>
                    <div className="mt-1 text-2xl font-bold">{value}</div>
                    <div className="text-xs text-success-text">{note}</div>
                  </Card>
                ))}
              </div>

              <Card className="flex flex-col gap-3 p-5">
                <h2 className="text-base font-bold">今日のメニュー</h2>
                <p className="text-muted-foreground">
                  Part 5 の語彙問題から始めましょう。間違えた問題は復習に回ります。
                </p>
                <div className="flex flex-wrap items-center gap-2">
                  <Button data-testid="showcase-start">始める</Button>
                  <Button variant="outline" data-testid="showcase-later">
                    あとで
                  </Button>
                  <Button variant="ghost" data-testid="showcase-details">
                    詳しく
                  </Button>
                  <Button variant="destructive" size="sm" data-testid="showcase-erase">
                    記録を消す
                  </Button>
                  <Button disabled data-testid="showcase-disabled">
                    準備中
                  </Button>
                </div>
                <Input placeholder="メモを書く" className="max-w-sm" data-testid="showcase-input" />
              </Card>

              <div className="vu-settings-card">
                <div className="vu-settings-card-head">
                  <h3>Claude</h3>
                  <span className="vu-status-badge ready">利用可能</span>
                  <span className="vu-status-badge warn">上限到達</span>
                  <span className="vu-status-badge">未導入</span>
                </div>
                <div className="flex items-center gap-2">
                  <button type="button" className="vu-button vu-primary" data-testid="showcase-update">
                    更新して再起動
                  </button>
                  <button type="button" className="vu-button" data-testid="showcase-check">
                    確認する
                  </button>
                  <button type="button" className="vu-button vu-quiet" data-testid="showcase-quiet">
                    あとで
                  </button>
                  <span className="vu-thinking">
                    <span className="vu-thinking-dots">
                      <span />
                      <span />
                      <span />
                    </span>
                    考え中…
                  </span>
                </div>
                <div className="vu-md">
                  <p>
                    <strong>ポイント:</strong> 主語と動詞の一致を確かめます。
                    <code className="vu-md-code">has been</code> は完了形です。
                  </p>
                  <pre className="vu-md-pre">The report has been submitted.</pre>
                </div>
              </div>
            </div>
          </main>
        </AppFrame>
      </div>
    </KitTextProvider>
  );
}
