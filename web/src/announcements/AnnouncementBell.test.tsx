import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { appStore, patchAppState } from "@/shell/store/appStore";
import { initialAppState } from "@/shell/store/appState";
import { AnnouncementBell } from "./AnnouncementBell";
import { parseAnnouncements } from "./announcements";

const now = () => Date.parse("2026-03-01T00:00:00Z");
const list = parseAnnouncements({
  items: [
    { id: "a", title: "Plain", publishedAt: "2026-01-01T00:00:00Z", body: "line 1\nline 2" },
    {
      id: "b",
      title: "Big",
      publishedAt: "2026-02-01T00:00:00Z",
      level: "important",
      linkUrl: "https://example.test/b",
    },
    { id: "later", title: "Later", publishedAt: "2026-05-01T00:00:00Z" },
  ],
});

beforeEach(() => appStore.set(initialAppState()));

test("no bell while nothing is visible", () => {
  patchAppState({ announcements: list.filter((item) => item.id === "later") });
  const { container } = render(<AnnouncementBell now={now} markRead={vi.fn()} openLink={vi.fn()} />);
  expect(container).toBeEmptyDOMElement();
});

test("the bell counts the unread, opens the list newest first marking them read, and closes on Escape", async () => {
  patchAppState({ announcements: list, announcementsRead: ["a"] });
  const markRead = vi.fn(async (ids: string[]) => patchAppState({ announcementsRead: ["a", ...ids] }));
  const openLink = vi.fn();
  render(<AnnouncementBell now={now} markRead={markRead} openLink={openLink} />);
  expect(screen.getByTestId("announcement-unread")).toHaveTextContent("1");

  await userEvent.click(screen.getByTestId("announcement-bell"));
  expect(markRead).toHaveBeenCalledWith(["b", "a"]);
  expect(screen.getByTestId("announcement-bell")).toHaveAttribute("aria-expanded", "true");
  const items = screen.getAllByTestId("announcement-item");
  expect(items.map((item) => item.textContent)).toEqual([
    expect.stringContaining("重要Big詳しく見る ↗"),
    expect.stringContaining("Plainline 1\nline 2"),
  ]);
  expect(screen.queryByTestId("announcement-unread")).toBeNull();
  await userEvent.click(screen.getByText("詳しく見る ↗"));
  expect(openLink).toHaveBeenCalledWith("https://example.test/b");

  await userEvent.keyboard("{Escape}");
  expect(screen.queryByTestId("announcement-list")).toBeNull();
  act(() => patchAppState({ announcements: [] }));
  expect(screen.queryByTestId("announcement-bell")).toBeNull();
});
