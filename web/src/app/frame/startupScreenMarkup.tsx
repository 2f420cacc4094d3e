import { renderToStaticMarkup } from "react-dom/server";
import { SetupScreen } from "./SetupScreen";

/**
 * The start-up screen as HTML, written into the page's document when the page is built: the window
 * then shows it as soon as the document and its style sheet are in, before any script has been
 * fetched or run, and the application's first render puts the same screen in its place.
 */
export function startupScreenMarkup(): string {
  return renderToStaticMarkup(<SetupScreen error={null} onRetry={() => {}} />);
}
