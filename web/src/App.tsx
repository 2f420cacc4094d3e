import { AppShell } from "./shell/frame/AppShell";
import { ErrorBoundary } from "./shell/frame/ErrorBoundary";

/** The root: a failure of the frame itself falls to the application-wide boundary. */
export function AppRoot() {
  return (
    <ErrorBoundary scope="app">
      <AppShell />
    </ErrorBoundary>
  );
}
