import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ComponentProps } from "react";
import { AccountFooter } from "./account-footer";

const user = { name: "", email: "hanako@example.com", avatarUrl: null };

function renderFooter(props: Partial<ComponentProps<typeof AccountFooter>>) {
  const calls: string[] = [];
  render(
    <AccountFooter
      user={null}
      fallbackInitial="👤"
      onOpenSettings={() => calls.push("settings")}
      onSignOut={() => calls.push("sign-out")}
      {...props}
    />,
  );
  return calls;
}

describe("AccountFooter", () => {
  it("shows the e-mail as name and its first letter when the name is empty", () => {
    renderFooter({ user });
    expect(screen.getByTestId("footer-name")).toHaveTextContent("hanako@example.com");
    expect(screen.getByTestId("avatar")).toHaveTextContent("h");
    expect(screen.getByTestId("footer-sub")).toHaveTextContent("hanako@example.com");
  });

  it("falls back to the letter for good when the picture fails", () => {
    renderFooter({ user: { name: "花子", email: "h@example.com", avatarUrl: "https://example.com/a.png" } });
    const picture = screen.getByTestId("avatar");
    expect(picture.tagName).toBe("IMG");
    expect(picture).toHaveAttribute("referrerpolicy", "no-referrer");
    fireEvent.error(picture);
    expect(screen.getByTestId("avatar")).toHaveTextContent("花");
  });

  it("signed out without a sign-in action, the menu holds only the settings item", async () => {
    renderFooter({});
    expect(screen.getByTestId("footer-name")).toHaveTextContent("ゲスト");
    expect(screen.getByTestId("avatar")).toHaveTextContent("👤");
    await userEvent.click(screen.getByTestId("account-button"));
    expect(screen.getAllByRole("menuitem").map((item) => item.dataset.testid)).toEqual(["open-settings"]);
    expect(screen.queryByTestId("account-menu-email")).toBeNull();
  });

  it("signed out with a busy sign-in shows its busy label, disabled", async () => {
    const signIn = { label: "Google でサインイン", busyLabel: "サインイン中…", busy: true, onClick: () => {} };
    renderFooter({ signIn });
    await userEvent.click(screen.getByTestId("account-button"));
    expect(screen.getByTestId("account-menu-email")).toHaveTextContent("サインインしていません");
    expect(screen.getByTestId("account-signin")).toHaveTextContent("サインイン中…");
    expect(screen.getByTestId("account-signin")).toBeDisabled();
  });

  it("closes the menu, then runs the chosen action", async () => {
    const calls = renderFooter({ user });
    const button = screen.getByTestId("account-button");
    await userEvent.click(button);
    expect(button).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByTestId("account-menu-email")).toHaveTextContent("hanako@example.com");
    await userEvent.click(screen.getByTestId("account-signout"));
    expect(screen.queryByTestId("account-menu")).toBeNull();
    expect(calls).toEqual(["sign-out"]);
  });

  it("closes on Escape and on a click outside, running nothing", async () => {
    const calls = renderFooter({ user });
    await userEvent.click(screen.getByTestId("account-button"));
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByTestId("account-menu")).toBeNull();
    await userEvent.click(screen.getByTestId("account-button"));
    fireEvent.click(screen.getByTestId("account-menu-backdrop"));
    expect(screen.queryByTestId("account-menu")).toBeNull();
    expect(calls).toEqual([]);
  });

  it("in compact form opens the menu beside the rail button", async () => {
    renderFooter({ user, compact: true });
    const button = screen.getByTestId("account-button");
    button.getBoundingClientRect = () => ({ right: 50, bottom: 760 }) as DOMRect;
    await userEvent.click(button);
    const menu = screen.getByTestId("account-menu");
    expect(menu.style.position).toBe("fixed");
    expect(menu.style.left).toBe("56px");
    expect(menu.style.bottom).toBe(`${window.innerHeight - 760}px`);
  });
});
