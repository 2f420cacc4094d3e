import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { SetupScreen } from "./app/frame/SetupScreen";

const element = document.getElementById("root");
if (element) {
  const root = createRoot(element);
  const show = (node: ReactNode) => root.render(<StrictMode>{node}</StrictMode>);
  // The document already holds the start-up screen, as the build wrote it: it shows while the rest
  // of the application is fetched and read, and the application keeps it until its start-up is done.
  import("./app/App").then(
    ({ AppRoot }) => show(<AppRoot />),
    (error: unknown) => show(<SetupScreen error={String(error)} onRetry={() => location.reload()} />),
  );
}
