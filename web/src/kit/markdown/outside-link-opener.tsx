// The opener of outside links that every Markdown view uses. It sits apart from the view so the frame
// can provide it without taking the Markdown parser into the page's first script.
import { createContext, useContext, type ReactNode } from "react";

/** Opens an outside address in the learner's browser; a failure is left to the caller's own capture. */
export type OpenOutside = (address: string) => void | Promise<void>;

// Without a provider an outside link opens in a new browsing context; the application hands in the
// desktop shell's opener.
const OpenOutsideContext = createContext<OpenOutside>((address) => {
  window.open(address, "_blank", "noopener");
});

/** Every Markdown view below opens outside links with `open`. */
export function OutsideLinkOpener({ open, children }: { open: OpenOutside; children: ReactNode }) {
  return <OpenOutsideContext.Provider value={open}>{children}</OpenOutsideContext.Provider>;
}

export function useOpenOutside(): OpenOutside {
  return useContext(OpenOutsideContext);
}
