import { fireEvent, render, screen, within } from "@testing-library/react";
import { MarkdownView } from "./markdown-view";
import { OutsideLinkOpener } from "./outside-link-opener";
import type { AppLinks } from "./app-links";

const openExternal = vi.fn(async (_address: string) => {});

function appLinks(overrides: Partial<AppLinks> = {}): AppLinks {
  return {
    scheme: "quill",
    path: "page",
    has: (id) => ["weakness", "review"].includes(id),
    open: vi.fn(),
    ...overrides,
  };
}

function show(text: string, links?: AppLinks) {
  return render(
    <OutsideLinkOpener open={openExternal}>
      <MarkdownView text={text} appLinks={links} />
    </OutsideLinkOpener>,
  ).container.querySelector(".vu-md")!;
}

beforeEach(() => openExternal.mockClear());

describe("MarkdownView", () => {
  it("renders a reply's table, task list and strikethrough as GitHub-flavoured Markdown", () => {
    const view = show(
      [
        "| 語 | 意味 |",
        "| --- | --- |",
        "| submit | 提出する |",
        "",
        "- [x] Part 5",
        "- [ ] Part 6",
        "",
        "~~old~~",
      ].join("\n"),
    );
    const cells = [...view.querySelectorAll("table td")].map((cell) => cell.textContent);
    expect(cells).toEqual(["submit", "提出する"]);
    const boxes = view.querySelectorAll<HTMLInputElement>("li input[type=checkbox]");
    expect([...boxes].map((box) => box.checked)).toEqual([true, false]);
    expect(view.querySelector("del")).toHaveTextContent("old");
  });

  it("shows raw HTML in a reply as text instead of rendering it", () => {
    const view = show('Look <img src="x" onerror="alert(1)"> and <a href="https://example.com">here</a>');
    expect(view.querySelector("img")).toBeNull();
    expect(view.querySelector("a")).toBeNull();
    expect(view).toHaveTextContent('<img src="x" onerror="alert(1)">');
  });

  it("turns an in-app link to an openable page into a button that navigates inside the application", () => {
    const links = appLinks();
    show("まず [弱点ドリル](quill:page/weakness) へ。", links);
    const button = screen.getByTestId("app-link-weakness");
    expect(button.tagName).toBe("BUTTON");
    expect(button).toHaveTextContent("弱点ドリル →");
    fireEvent.click(button);
    expect(links.open).toHaveBeenCalledWith("weakness");
    expect(openExternal).not.toHaveBeenCalled();
  });

  it.each([
    ["an upper-case letter in the id", "quill:page/Weakness"],
    ["a query after the id", "quill:page/weakness?x=1"],
    ["a page the application does not know", "quill:page/unknown"],
    ["another path", "quill:screen/weakness"],
  ])("shows only the text of an in-app link with %s", (_case, address) => {
    const view = show(`[行く](${address})`, appLinks());
    expect(view.querySelector("button, a")).toBeNull();
    expect(view).toHaveTextContent("行く");
  });

  it("disables an in-app link with the reason the application gives", () => {
    const links = appLinks({ disabled: (id) => (id === "review" ? "診断中は開けません" : null) });
    show("[復習](quill:page/review) と [弱点](quill:page/weakness)", links);
    expect(screen.getByTestId("app-link-review")).toBeDisabled();
    expect(screen.getByTestId("app-link-review")).toHaveAttribute("title", "診断中は開けません");
    expect(screen.getByTestId("app-link-weakness")).toBeEnabled();
  });

  it("opens outside links through the opener and never navigates the window", () => {
    const view = show("See [ETS](https://www.ets.org/toeic) or www.example.com", appLinks());
    const [link, autolink] = within(view as HTMLElement).getAllByRole("link");
    expect(link).toHaveAttribute("href", "https://www.ets.org/toeic");
    expect(link).toHaveAttribute("target", "_blank");
    expect(link).toHaveAttribute("rel", "noreferrer");
    expect(autolink).toHaveAttribute("href", "http://www.example.com");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(openExternal).toHaveBeenCalledWith("https://www.ets.org/toeic");
  });

  it.each([
    ["a relative page", "[次へ](next.html)"],
    ["a root-relative page", "[次へ](/index.html)"],
    ["a protocol-relative host", "[次へ](//evil.example/x)"],
    ["a script address", "[次へ](javascript:alert(1))"],
    ["the application's scheme without app links", "[次へ](quill:page/weakness)"],
  ])("keeps %s from becoming a link", (_case, text) => {
    const view = show(text);
    expect(view.querySelector("a, button")).toBeNull();
    expect(view).toHaveTextContent("次へ");
  });

  it("keeps footnote jumps inside the reply", () => {
    const view = show("本文[^1]\n\n[^1]: 注");
    const reference = view.querySelector<HTMLAnchorElement>("sup a")!;
    const target = document.getElementById(reference.getAttribute("href")!.slice(1))!;
    target.scrollIntoView = vi.fn();
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    reference.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(target.scrollIntoView).toHaveBeenCalled();
    expect(openExternal).not.toHaveBeenCalled();
  });

  it("renders fenced code as a block and a backtick span inline", () => {
    const view = show("Use `has been` here:\n\n```\nThe report has been\nsubmitted.\n```");
    expect(view.querySelector("code.vu-md-code")).toHaveTextContent("has been");
    expect(view.querySelectorAll("pre")).toHaveLength(1);
    expect(view.querySelector("pre.vu-md-pre code")).toHaveTextContent("The report has been submitted.");
  });
});
