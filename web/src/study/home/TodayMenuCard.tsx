import { translate } from "@/i18n/translate";
import { Card, cn } from "@/kit";
import type { PageId } from "@/shell/navigation/pageIds";
import type { LearnerLevel } from "@/studyCore/statistics/learnerLevel";
import { focusLabel } from "./levelTexts";
import { menuItemTexts, type MenuItemId, type TodayMenu } from "./todayMenu";

interface TodayMenuCardProps {
  menu: TodayMenu;
  level: LearnerLevel;
  onNavigate?: (page: PageId) => void;
}

export function TodayMenuCard({ menu, level, onNavigate }: TodayMenuCardProps) {
  const detailOf = (id: MenuItemId) =>
    id === "weakness" && level.focus
      ? translate("伸ばしどころ: {focus}", { focus: focusLabel(level.focus) })
      : translate(menuItemTexts[id].detail);
  return (
    <Card data-testid="home-menu" data-course={level.course} className="flex flex-col gap-3 p-5">
      <div className="flex items-baseline justify-between gap-3">
        <h2 className="text-base font-bold">{translate("今日のメニュー")}</h2>
        <span data-testid="home-menu-progress" className="text-xs text-muted-foreground">
          {translate("15 分 ・ {done}/{total} 済み", { done: menu.doneCount, total: menu.items.length })}
        </span>
      </div>
      <ol className="flex list-none flex-col gap-2 p-0">
        {menu.items.map((item, index) => {
          const texts = menuItemTexts[item.id];
          const isNext = item.id === menu.next;
          return (
            <li key={item.id}>
              <button
                type="button"
                data-testid={`home-menu-${item.id}`}
                data-done={item.done ? "true" : "false"}
                onClick={() => onNavigate?.(item.id)}
                className={cn(
                  "flex w-full items-center gap-3 rounded-md border border-border px-3 py-2.5 text-left transition-colors hover:bg-muted",
                  item.done && "opacity-60",
                  isNext && "border-primary bg-primary-soft",
                )}
              >
                <span className="w-5 text-center text-sm font-bold text-muted-foreground">{index + 1}</span>
                <span aria-hidden className="text-xl">
                  {texts.glyph}
                </span>
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="text-sm font-bold">{translate(texts.title)}</span>
                  <span className="text-xs text-muted-foreground">{detailOf(item.id)}</span>
                </span>
                {item.done && (
                  <span data-testid="home-menu-done" className="text-xs font-medium text-success-text">
                    {"✓ "}
                    {translate("済み")}
                  </span>
                )}
                {isNext && (
                  <span data-testid="home-menu-next" className="text-xs font-bold text-primary">
                    {translate("次はこれ →")}
                  </span>
                )}
              </button>
            </li>
          );
        })}
      </ol>
      {menu.next === null && (
        <p data-testid="home-menu-complete" className="text-sm text-success-text">
          {translate("今日のメニューは済みました。続けるなら「もっとやる」から選べます。")}
        </p>
      )}
    </Card>
  );
}
