import { defaultUrlTransform, type UrlTransform } from "react-markdown";

/** How a reply's in-app links (`quill:page/weakness`) map onto the application's pages. */
export type AppLinks = {
  scheme: string;
  path: string;
  /** True when the page may be opened. */
  has: (id: string) => boolean;
  open: (id: string) => void;
  /** A reason to show when the page cannot be opened just now, else null. */
  disabled?: (id: string) => string | null;
};

const pageIdPattern = /^[a-z][a-z0-9-]*$/;

function appPrefix(links: AppLinks): string {
  return `${links.scheme}:`;
}

/** Keeps the application's own links, which the default transform would empty as an unknown scheme. */
export function appLinkUrlTransform(links: AppLinks | undefined): UrlTransform {
  if (!links) return defaultUrlTransform;
  const prefix = appPrefix(links);
  return (url) => (url.startsWith(prefix) ? url : defaultUrlTransform(url));
}

export function isAppAddress(href: string, links: AppLinks): boolean {
  return href.startsWith(appPrefix(links));
}

/** The page an in-app address opens, or null when it has another form or names no openable page. */
export function appLinkPage(href: string, links: AppLinks): string | null {
  const pagePrefix = `${appPrefix(links)}${links.path}/`;
  if (!href.startsWith(pagePrefix)) return null;
  const id = href.slice(pagePrefix.length);
  return pageIdPattern.test(id) && links.has(id) ? id : null;
}

export type OutsideAddress = { kind: "outside"; href: string } | { kind: "fragment"; id: string } | { kind: "none" };

/**
 * What a link outside the application's scheme may do. Only addresses with a scheme leave for the
 * opener; a fragment stays inside the reply; every other relative address would navigate the
 * window away from the application, so it is no link at all.
 */
export function outsideAddress(href: string): OutsideAddress {
  if (/^[a-z][a-z0-9+.-]*:/i.test(href)) return { kind: "outside", href };
  if (href.startsWith("#") && href.length > 1) return { kind: "fragment", id: decodedFragment(href.slice(1)) };
  return { kind: "none" };
}

function decodedFragment(fragment: string): string {
  try {
    return decodeURIComponent(fragment);
  } catch {
    return fragment;
  }
}
