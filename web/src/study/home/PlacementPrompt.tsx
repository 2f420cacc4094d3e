import { translate } from "@/i18n/translate";
import { Button, Card } from "@/kit";
import type { PageId } from "@/shell/navigation/pageIds";

export function PlacementPrompt({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  return (
    <Card data-testid="home-placement" className="flex flex-col gap-2 border-primary bg-primary-soft p-5">
      <h2 className="text-base font-bold">{translate("まず 5 分のライブ診断")}</h2>
      <p className="text-sm leading-relaxed">
        {translate(
          "1 問ずつ答えるたびに、今の力の推定が少しずつはっきりします。結果に合わせて、毎日 15 分の今日のメニューを組みます。",
        )}
      </p>
      <Button data-testid="home-placement-start" className="self-start" onClick={() => onNavigate?.("diagnostic")}>
        {translate("診断を始める")}
      </Button>
    </Card>
  );
}
