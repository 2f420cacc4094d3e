import { OutsideLinkOpener } from "@/kit";
import { openExternal } from "@/shell/startup/outsideLinks";
import { AppShell } from "./frame/AppShell";
import { ErrorBoundary } from "./frame/ErrorBoundary";

/** The root: a failure of the frame itself falls to the application-wide boundary. */
export function AppRoot() {
  return (
    <OutsideLinkOpener open={openExternal}>
      <ErrorBoundary scope="app">
        <AppShell />
      </ErrorBoundary>
    </OutsideLinkOpener>
  );
}
