import { createContext, useContext, type ComponentProps, type MouseEvent, type ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { appLinkPage, appLinkUrlTransform, isAppAddress, outsideAddress, type AppLinks } from "./app-links";
import { useOpenOutside } from "./outside-link-opener";

type MarkdownViewProps = { text: string; appLinks?: AppLinks };

// The link renderer reads the view's app links from here, so the components stay the same between
// renders and a streaming reply does not rebuild its links with every delta.
const AppLinksContext = createContext<AppLinks | undefined>(undefined);

const components: Components = {
  a: ({ href, children }) => <ReplyLink href={href ?? ""}>{children}</ReplyLink>,
  // The code element decides between block and inline, so the wrapping pre must not add a second box.
  pre: ({ children }) => <>{children}</>,
  code: ReplyCode,
};

/** An AI reply as GitHub-flavoured Markdown; raw HTML in it shows as text. */
export function MarkdownView({ text, appLinks }: MarkdownViewProps) {
  return (
    <div className="vu-md">
      <AppLinksContext.Provider value={appLinks}>
        <ReactMarkdown remarkPlugins={[remarkGfm]} urlTransform={appLinkUrlTransform(appLinks)} components={components}>
          {text}
        </ReactMarkdown>
      </AppLinksContext.Provider>
    </div>
  );
}

function ReplyLink({ href, children }: { href: string; children: ReactNode }) {
  const appLinks = useContext(AppLinksContext);
  const openOutside = useOpenOutside();
  if (appLinks && isAppAddress(href, appLinks))
    return (
      <AppLink href={href} appLinks={appLinks}>
        {children}
      </AppLink>
    );
  const address = outsideAddress(href);
  if (address.kind === "none") return <>{children}</>;
  const follow = (event: MouseEvent) => {
    // The window itself never navigates: outside addresses go to the system's opener.
    event.preventDefault();
    if (address.kind === "outside") void openOutside(address.href);
    else document.getElementById(address.id)?.scrollIntoView({ block: "nearest" });
  };
  return (
    <a href={href} target="_blank" rel="noreferrer" data-testid="md-link" onClick={follow}>
      {children}
    </a>
  );
}

function AppLink({ href, appLinks, children }: { href: string; appLinks: AppLinks; children: ReactNode }) {
  const id = appLinkPage(href, appLinks);
  if (id === null) return <>{children}</>;
  const reason = appLinks.disabled?.(id) ?? null;
  return (
    <button
      type="button"
      className="vu-app-link"
      data-testid={`app-link-${id}`}
      disabled={reason !== null}
      title={reason ?? undefined}
      onClick={() => appLinks.open(id)}
    >
      {children} →
    </button>
  );
}

function ReplyCode({ className, children, node: _node, ...props }: ComponentProps<"code"> & { node?: unknown }) {
  const block = /\blanguage-/.test(className ?? "") || String(children ?? "").includes("\n");
  if (block) {
    return (
      <pre className="vu-md-pre">
        <code className={className} {...props}>
          {children}
        </code>
      </pre>
    );
  }
  return (
    <code className="vu-md-code" {...props}>
      {children}
    </code>
  );
}
