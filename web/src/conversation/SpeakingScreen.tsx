// Speaking drill: a Japanese sentence, said aloud in English, then the model answer and a self-grade.
// Works without any AI.
import { useState } from "react";
import { drillContent } from "@/content";
import { useContent } from "@/content/useContent";
import type { SpeakingDrillItem } from "@/content/tables";
import { markText, translate } from "@/i18n/translate";
import { Button, Card } from "@/kit";
import { SpeakingDrillCompleted, SpeakingDrillStarted, SpeakingItemGraded } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { AudioPlayer } from "@/studyCore/answer/audio/AudioPlayer";
import { randomDraw } from "./draw";
import { BandPicker } from "./BandPicker";

export const speakingSessionSize = 8;

type Grade = "got" | "close" | "miss";
const grades: Array<[Grade, string]> = [
  ["got", markText("✅ 言えた")],
  ["close", markText("△ 惜しい")],
  ["miss", markText("✖ 言えなかった")],
];

function remember(record: EventRecord) {
  studyRecord()
    .append(record)
    .catch(() => undefined);
}

export function SpeakingScreen() {
  const drills = useContent(drillContent);
  const [band, setBand] = useState(1);
  const [items, setItems] = useState<SpeakingDrillItem[] | null>(null);
  const [position, setPosition] = useState(0);
  const [revealed, setRevealed] = useState(false);
  const [got, setGot] = useState(0);
  const [graded, setGraded] = useState<Set<string>>(new Set());
  const [finished, setFinished] = useState<"empty" | "done" | null>(null);

  function chooseBand(value: number) {
    setBand(value);
    setItems(null);
    setFinished(null);
  }

  function start(onBand = band) {
    if (!drills) return;
    const drawn = randomDraw(drills, onBand, speakingSessionSize, graded);
    setFinished(null);
    if (drawn.length === 0) {
      setItems(null);
      setFinished("empty");
      return;
    }
    setItems(drawn);
    setPosition(0);
    setRevealed(false);
    setGot(0);
    remember(SpeakingDrillStarted.create({ band: onBand, itemCount: drawn.length }));
  }

  function grade(value: Grade) {
    if (!items) return;
    const item = items[position];
    remember(SpeakingItemGraded.create({ itemId: item.id, band: item.band, grade: value }));
    const gotNow = got + (value === "got" ? 1 : 0);
    setGot(gotNow);
    setGraded((set) => new Set(set).add(item.id));
    if (position + 1 < items.length) {
      setPosition(position + 1);
      setRevealed(false);
      return;
    }
    remember(SpeakingDrillCompleted.create({ band, got: gotNow, total: items.length }));
    setFinished("done");
  }

  const item = items?.[position];
  return (
    <div data-testid="speaking" className="flex flex-col gap-3">
      <p className="m-0 text-sm text-muted-foreground">
        {translate("スピーキング・ドリル — 日本語を見て、英語を")}
        <strong>{translate("口に出して")}</strong>
        {translate(
          "言いましょう（瞬間英作文）。「答えを見る」で模範とその音声を開き、自己採点します。繰り返して“考えずに言える”回路を作ります。",
        )}
      </p>
      <BandPicker band={band} testIdPrefix="speaking" onChoose={chooseBand} />
      {!items && !finished && (
        <Button data-testid="speaking-start" className="self-start" disabled={!drills} onClick={() => start()}>
          {translate("B{band} のドリルを始める（{SESSION}問）", { band, SESSION: speakingSessionSize })}
        </Button>
      )}
      {finished === "empty" && (
        <Card data-testid="speaking-done" className="p-4">
          {translate("このレベルは一通り完了しました 🎉")}
        </Card>
      )}
      {finished === "done" && items && (
        <Card data-testid="speaking-done" className="flex flex-col gap-2 p-4">
          <p className="m-0 font-semibold">
            {translate("結果: {got}/{length} 言えた 🎉", { got, length: items.length })}
          </p>
          <div className="flex gap-2">
            <Button data-testid="speaking-again" onClick={() => start()}>
              {translate("もう{SESSION}問", { SESSION: speakingSessionSize })}
            </Button>
            {band < 4 && (
              <Button variant="outline" data-testid="speaking-next-band" onClick={() => chooseBand(band + 1)}>
                {translate("B{nextBand} に進む", { nextBand: band + 1 })}
              </Button>
            )}
          </div>
        </Card>
      )}
      {item && !finished && (
        <Card data-testid="speaking-card" className="flex flex-col gap-2 p-4">
          <p className="m-0 text-xs text-muted-foreground">
            {position + 1} / {speakingSessionSize}
            {"  "}B{item.band}・{item.pattern}
          </p>
          <p data-testid="speaking-ja" className="m-0 text-lg font-semibold">
            {item.ja}
          </p>
          {!revealed ? (
            <>
              {item.hint && (
                <p className="m-0 text-sm text-muted-foreground">{translate("ヒント：{hint}", { hint: item.hint })}</p>
              )}
              <p className="m-0 text-sm">{translate("声に出して英語で言ってから ↓")}</p>
              <Button data-testid="speaking-reveal" className="self-start" onClick={() => setRevealed(true)}>
                {translate("答えを見る")}
              </Button>
            </>
          ) : (
            <>
              <p data-testid="speaking-en" className="m-0 text-lg">
                {item.en}
              </p>
              {item.alts && item.alts.length > 0 && (
                <p className="m-0 text-sm text-muted-foreground">
                  {translate("別の言い方：{alternatives}", { alternatives: item.alts.join(" / ") })}
                </p>
              )}
              <AudioPlayer testId="speaking-player" audioUrl={item.audioUrl} script={item.en} />
              <div className="flex items-center gap-2 text-sm">
                {translate("自己採点：")}
                {grades.map(([value, text]) => (
                  <Button
                    key={value}
                    size="sm"
                    variant="outline"
                    data-testid={`speaking-${value}`}
                    onClick={() => grade(value)}
                  >
                    {translate(text)}
                  </Button>
                ))}
              </div>
            </>
          )}
        </Card>
      )}
    </div>
  );
}
