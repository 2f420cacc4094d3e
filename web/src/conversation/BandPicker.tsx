import { translate } from "@/i18n/translate";
import { Button } from "@/kit";
import { bands } from "./draw";

/** The level row of the conversation screens: one button per band, the chosen one filled. */
export function BandPicker({
  band,
  testIdPrefix,
  onChoose,
}: {
  band: number;
  testIdPrefix: string;
  onChoose(band: number): void;
}) {
  return (
    <div className="flex items-center gap-2 text-sm">
      {translate("レベル：")}
      {bands.map((value) => (
        <Button
          key={value}
          size="sm"
          variant={value === band ? "default" : "outline"}
          data-testid={`${testIdPrefix}-band-${value}`}
          onClick={() => onChoose(value)}
        >
          B{value}
        </Button>
      ))}
    </div>
  );
}
