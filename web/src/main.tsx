import { StrictMode, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { SetupScreen } from "./app/frame/SetupScreen";
import "./styles/index.css";

const element = document.getElementById("root");
if (element) {
  const root = createRoot(element);
  const show = (node: ReactNode) => root.render(<StrictMode>{node}</StrictMode>);
  // The first screen is the start-up screen, which needs little: the document already holds it, as
  // the build wrote it, and the page takes it over at once, before the application's module can take
  // the main thread. It shows while the rest of the application is fetched and read, and the
  // application keeps it until its start-up is done.
  flushSync(() => show(<SetupScreen error={null} onRetry={() => {}} />));
  import("./app/App").then(
    ({ AppRoot }) => show(<AppRoot />),
    (error: unknown) => show(<SetupScreen error={String(error)} onRetry={() => location.reload()} />),
  );
}
