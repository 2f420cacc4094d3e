import { Suspense, useEffect, useState } from "react";
import { translate } from "@/i18n/translate";
import { localizedKitOverrides } from "@/i18n/kit-overrides";
import {
  AccountFooter,
  AppFrame,
  GuideLauncher,
  GuideProvider,
  KitTextProvider,
  Sidebar,
  SidebarNav,
  SidebarResizer,
  Wordmark,
  matchesShortcut,
  platformOf,
  sidebarDefaultWidth,
  sidebarMaxWidth,
  sidebarMinWidth,
  sidebarShortcut,
} from "@/kit";
import { appServices } from "@/app/appServices";
import { useAppState } from "@/shell/store/appStore";
import type { AppState } from "@/shell/store/appState";
import { setSidebarWidth } from "@/app/displayChoices";
import { retryStartApp, startApp } from "@/app/appStartup";
import { ErrorBoundary } from "./ErrorBoundary";
import { accountActions, accountFooter } from "@/app/account/accountWiring";
import { framePieces } from "./framePieces";
import type { PageId } from "@/shell/navigation/pageIds";
import { canonicalPage, navigationTable, pageEntry, pageTable } from "./navigationTable";
import { PageHeader } from "./PageHeader";
import { PageScreen } from "./screens";
import { SetupScreen, type ToolDownload } from "./SetupScreen";

const railWidth = 56;
const launcherFaceSize = 88;

const platform = platformOf(typeof navigator === "undefined" ? "" : navigator.platform);

const navSections = () =>
  navigationTable.map((section) => ({
    title: section.title === null ? null : translate(section.title),
    items: section.pages.map((page) => ({ id: page.id, label: translate(page.label), icon: page.glyph })),
  }));

const chatScreens = pageTable.map((page) => ({ id: page.id, label: page.label }));

export function AppShell() {
  const state = useAppState();
  const [page, setPage] = useState<PageId>("home");
  const [collapsed, setCollapsed] = useState(false);
  const [chatOpen, setChatOpen] = useState(false);
  const [widthPreview, setWidthPreview] = useState<number | null>(null);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!matchesShortcut(event, sidebarShortcut)) return;
      event.preventDefault();
      setCollapsed((folded) => !folded);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  useEffect(() => {
    void startApp();
  }, []);

  if (state.initializing || state.setupError !== null) {
    return (
      <SetupScreen
        error={state.initializing ? null : state.setupError}
        onRetry={() => void retryStartApp()}
        downloads={runningDownloads(state)}
      />
    );
  }

  const navigate = (requested: PageId) => {
    const id = canonicalPage(requested);
    if (id !== page) appServices.telemetry.recordSignal("screen_viewed", { screen: id });
    setPage(id);
  };
  const toggleChat = () => {
    if (!chatOpen) {
      appServices.telemetry.recordSignal("feature_used", {
        feature: "teacher-chat",
        action: "start",
        band: null,
        value: null,
      });
    }
    setChatOpen(!chatOpen);
  };
  const AnnouncementBell = framePieces.announcementBell;
  const { guides } = framePieces;
  const TutorChatPanel = framePieces.tutorChatPanel;
  const width = widthPreview ?? state.sidebarWidth;

  const sidebar = (
    <Sidebar
      brand={<Wordmark fontSize={14} />}
      rail={collapsed}
      onCollapse={() => setCollapsed(true)}
      onOpen={() => setCollapsed(false)}
    >
      <SidebarNav
        sections={navSections()}
        current={page}
        onSelect={(id) => navigate(id as PageId)}
        compact={collapsed}
      />
      <AccountFooter
        {...accountFooter(state)}
        fallbackInitial="👤"
        compact={collapsed}
        active={page === "settings"}
        onOpenSettings={() => navigate("settings")}
        onSignOut={() => void accountActions.signOut()}
      />
      {!collapsed && (
        <SidebarResizer
          width={width}
          min={sidebarMinWidth}
          max={sidebarMaxWidth}
          defaultWidth={sidebarDefaultWidth}
          onPreview={(proposed) => setWidthPreview(Math.min(sidebarMaxWidth, Math.max(sidebarMinWidth, proposed)))}
          onCommit={(proposed) => {
            setWidthPreview(null);
            setSidebarWidth(proposed);
          }}
        />
      )}
    </Sidebar>
  );

  return (
    <KitTextProvider locale={state.locale} platform={platform} overrides={localizedKitOverrides}>
      <GuideProvider {...guides}>
        {/* Keyed by the locale: a language change renders every screen afresh in the new language. */}
        <div key={state.locale} data-testid="app-frame" style={{ height: "100vh", fontSize: 13 }}>
          <AppFrame collapsed={collapsed} sidebarWidth={width} railWidth={railWidth} sidebar={sidebar}>
            <main className="overflow-y-auto" style={{ padding: "1.25rem 1.5rem 2.5rem" }}>
              <div className="mx-auto w-full" style={{ maxWidth: 1100 }}>
                <PageHeader
                  page={page}
                  actions={
                    <>
                      <AnnouncementBell />
                      <GuideLauncher
                        guide={state.persona === "none" ? null : guides.personaOf(state.persona)}
                        open={chatOpen}
                        faceSize={launcherFaceSize}
                        onToggle={toggleChat}
                      />
                    </>
                  }
                />
                {framePieces.banners.map((Banner, index) => (
                  <Banner key={index} />
                ))}
                <ErrorBoundary scope="screen" resetKey={page}>
                  <PageScreen page={page} onNavigate={navigate} />
                </ErrorBoundary>
              </div>
            </main>
          </AppFrame>
          {chatOpen && (
            <Suspense fallback={null}>
              <TutorChatPanel
                screen={pageEntry(page).label}
                screens={chatScreens}
                onNavigate={navigate}
                onClose={() => setChatOpen(false)}
              />
            </Suspense>
          )}
        </div>
      </GuideProvider>
    </KitTextProvider>
  );
}

function runningDownloads(state: AppState): ToolDownload[] {
  const downloads: ToolDownload[] = [];
  if (state.installingClaude && state.claudeDownload)
    downloads.push({ tool: "claude", progress: state.claudeDownload });
  if (state.installingCodex && state.codexDownload) downloads.push({ tool: "codex", progress: state.codexDownload });
  return downloads;
}
