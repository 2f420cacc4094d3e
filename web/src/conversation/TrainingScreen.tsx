// Shadowing training: one spoken passage at a time, taken through six stages from understanding it to
// saying it back. Works without any AI.
import { useState } from "react";
import { shadowingContent } from "@/content";
import { useContent } from "@/content/useContent";
import type { ShadowingGenre, ShadowingPassage } from "@/content/tables";
import { markText, translate } from "@/i18n/translate";
import { Button, Card, cn } from "@/kit";
import { ShadowingPassageCompleted, ShadowingSessionStarted, ShadowingStageCompleted } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { AudioPlayer } from "@/studyCore/answer/audio/AudioPlayer";
import { randomDraw, shadowingStages } from "./draw";
import { BandPicker } from "./BandPicker";

const genreLabels: Record<ShadowingGenre, string> = {
  conversation: markText("会話"),
  workplace: markText("職場の会話"),
  monologue: markText("ひとり語り"),
  announcement: markText("アナウンス"),
};

function remember(record: EventRecord) {
  studyRecord()
    .append(record)
    .catch(() => undefined);
}

export function TrainingScreen() {
  const passages = useContent(shadowingContent);
  const [band, setBand] = useState(1);
  const [passage, setPassage] = useState<ShadowingPassage | null>(null);
  const [stageIndex, setStageIndex] = useState(0);
  const [completed, setCompleted] = useState<Set<string>>(new Set());
  const [bandDone, setBandDone] = useState(false);

  function openNext(done: ReadonlySet<string>, onBand = band) {
    if (!passages) return;
    const [next] = randomDraw(
      passages.filter((item) => !done.has(item.id)),
      onBand,
      1,
      new Set(),
    );
    if (!next) {
      setPassage(null);
      setBandDone(true);
      return;
    }
    setPassage(next);
    setStageIndex(0);
    remember(ShadowingSessionStarted.create({ passageId: next.id, band: onBand }));
  }

  function chooseBand(value: number) {
    setBand(value);
    setPassage(null);
    setBandDone(false);
  }

  function next() {
    if (!passage) return;
    const stage = shadowingStages[stageIndex];
    remember(ShadowingStageCompleted.create({ passageId: passage.id, band, stage: stage.id }));
    if (stageIndex < shadowingStages.length - 1) {
      setStageIndex(stageIndex + 1);
      return;
    }
    remember(ShadowingPassageCompleted.create({ passageId: passage.id, band }));
    const done = new Set(completed).add(passage.id);
    setCompleted(done);
    openNext(done);
  }

  const stage = shadowingStages[stageIndex];
  const nextStage = shadowingStages[stageIndex + 1];
  return (
    <div data-testid="training" className="flex flex-col gap-3">
      <p className="m-0 text-sm text-muted-foreground">
        {translate(
          "トレーニング — 話し言葉のパッセージを段階的に練習します（内容理解 → マンブリング → オーバーラッピング → プロソディ → コンテンツ → 仕上げ）。TOEIC の点だけでなく「本当に聞ける・話せる」を鍛えます。",
        )}
      </p>
      <BandPicker band={band} testIdPrefix="training" onChoose={chooseBand} />
      {!passage && !bandDone && (
        <Button
          data-testid="training-start"
          className="self-start"
          disabled={!passages}
          onClick={() => openNext(completed)}
        >
          {translate("B{band} のトレーニングを始める", { band })}
        </Button>
      )}
      {bandDone && (
        <Card data-testid="training-band-done" className="flex flex-col gap-2 p-4">
          <p className="m-0 font-semibold">{translate("B{band} はひと通り完了しました 🎉", { band })}</p>
          <p className="m-0 text-sm">{translate("上のレベルに挑戦するか、別のレベルを選びましょう。")}</p>
          <div className="flex gap-2">
            {band < 4 && (
              <Button data-testid="training-next-band" onClick={() => chooseBand(band + 1)}>
                {translate("B{nextBand} に進む", { nextBand: band + 1 })}
              </Button>
            )}
            <Button
              variant="outline"
              data-testid="training-again"
              onClick={() => {
                const ofBand = new Set((passages ?? []).filter((item) => item.band === band).map((item) => item.id));
                setCompleted((done) => new Set([...done].filter((id) => !ofBand.has(id))));
              }}
            >
              {translate("B{band} をもう一度", { band })}
            </Button>
          </div>
        </Card>
      )}
      {passage && (
        <Card data-testid="training-passage" className="flex flex-col gap-3 p-4">
          <div>
            <p className="m-0 font-semibold">{passage.title}</p>
            <p className="m-0 text-xs text-muted-foreground">
              B{band}・{translate(genreLabels[passage.genre])}
            </p>
          </div>
          <ol data-testid="training-stepper" className="m-0 flex list-none flex-wrap gap-2 p-0 text-xs">
            {shadowingStages.map((entry, index) => (
              <li
                key={entry.id}
                data-state={index === stageIndex ? "current" : index < stageIndex ? "done" : "later"}
                className={cn(
                  "rounded-full border px-2 py-0.5",
                  index === stageIndex && "border-primary bg-primary-soft font-semibold",
                  index < stageIndex && "text-muted-foreground line-through",
                  index > stageIndex && "opacity-50",
                )}
              >
                {index + 1}. {translate(entry.label)}
              </li>
            ))}
          </ol>
          <p data-testid="training-stage" className="m-0 text-sm">
            <strong>{translate(stage.label)}</strong> — {translate(stage.instruction)}
          </p>
          <AudioPlayer
            testId="training-player"
            audioUrl={passage.audioUrl}
            script={passage.turns.map((turn) => turn.text).join(" ")}
          />
          {stage.script && (
            <div data-testid="training-script" className="flex flex-col gap-1 text-sm">
              {passage.sentences.map((sentence, index) => (
                <p key={index} className="m-0">
                  {sentence}
                </p>
              ))}
            </div>
          )}
          {stage.translation && (
            <div className="flex flex-col gap-1 text-sm text-muted-foreground">
              <p data-testid="training-translation" className="m-0">
                {passage.translation}
              </p>
              {passage.vocab && passage.vocab.length > 0 && (
                <p className="m-0">
                  {translate("語注：")}
                  {passage.vocab.map((entry) => `${entry.term}（${entry.meaning}）`).join("、")}
                </p>
              )}
            </div>
          )}
          <Button data-testid="training-next" className="self-start" onClick={next}>
            {nextStage
              ? translate("次の段階へ（{stage}）→", { stage: translate(nextStage.label) })
              : translate("次のパッセージへ →")}
          </Button>
        </Card>
      )}
    </div>
  );
}
