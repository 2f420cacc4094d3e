import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { cn } from "@/kit/cn";
import { Button } from "./button";
import { Card } from "./card";
import { Input } from "./input";

describe("cn", () => {
  it("joins class values and lets the later conflicting utility win", () => {
    expect(cn("px-2", ["py-1", false], { "text-sm": true, hidden: false }, null, "px-4")).toBe("py-1 text-sm px-4");
  });
});

describe("Button", () => {
  it("lets a caller's class replace the size's height", () => {
    render(
      <Button variant="outline" className="h-12">
        go
      </Button>,
    );
    const button = screen.getByRole("button", { name: "go" });
    expect(button.className).toMatch(/ h-12$/);
    expect(button.className).not.toContain("h-9");
    expect(button.className).toContain("border-border");
  });

  it("works from the keyboard and not while disabled", async () => {
    const user = userEvent.setup();
    const clicks: string[] = [];
    render(
      <>
        <Button onClick={() => clicks.push("on")}>on</Button>
        <Button disabled onClick={() => clicks.push("off")}>
          off
        </Button>
      </>,
    );
    await user.tab();
    expect(screen.getByRole("button", { name: "on" })).toHaveFocus();
    await user.keyboard("{Enter}");
    await user.click(screen.getByRole("button", { name: "off" }));
    expect(clicks).toEqual(["on"]);
  });

  it("gives its props and classes to the child with asChild", () => {
    render(
      <Button asChild size="sm" data-testid="link-button">
        <a href="#next">next</a>
      </Button>,
    );
    const link = screen.getByTestId("link-button");
    expect(link.tagName).toBe("A");
    expect(link).toHaveClass("h-8", "bg-primary");
  });
});

describe("Card and Input", () => {
  it("merge the caller's classes and pass other props through", () => {
    render(
      <>
        <Card className="shadow-lg" data-testid="card" />
        <Input placeholder="name" className="h-12" />
      </>,
    );
    expect(screen.getByTestId("card").className).toContain("shadow-lg");
    expect(screen.getByTestId("card").className).not.toContain("shadow-sm");
    const input = screen.getByPlaceholderText("name");
    expect(input).toHaveAttribute("type", "text");
    expect(input.className).not.toContain("h-9");
  });
});
