import { listeningPartNames, listeningPartRules, shownScript, spokenText } from "@/content";
import { ReadingStem } from "@/studyCore/answer/ReadingStem";
import { translate } from "@/i18n/translate";
import { answerTiming } from "@/studyCore/answer/answerTiming";
import { AudioPlayer } from "@/studyCore/answer/audio/AudioPlayer";
import { QuestionCard } from "@/studyCore/answer/QuestionCard";
import { hasSound } from "@/studyCore/reviewEvents";
import type { ReviewItem } from "./schedule";

interface ReviewUnitViewProps {
  unit: ReviewItem[];
  /** The number of the unit's first question, counted from 1. */
  number: number;
  answers: Record<string, string>;
  onChoose: (questionId: string, key: string) => void;
  graded: boolean;
}

const PART_INSTRUCTIONS: Record<number, string> = {
  1: "「▶ 再生」ボタンで 4 つの説明を聞き、写真を最もよく表しているものを選んでください。",
  2: "「▶ 再生」ボタンで発言と 3 つの応答を聞き、最も適切な応答を選んでください。",
};

/** One entry of the review list: a listening set, a listening question, or a reading question. */
export function ReviewUnitView({ unit, number, answers, onChoose, graded }: ReviewUnitViewProps) {
  const first = unit[0].question;
  const listening = unit.length > 1 || hasSound(first);
  const card = (item: ReviewItem) => (
    <QuestionCard
      question={item.question}
      selected={answers[item.question.id]}
      onChoose={(key) => onChoose(item.question.id, key)}
      graded={graded}
      testIdPrefix="review-choice"
      hideTextUntilGraded={listening && listeningPartRules(item.question.part).hideChoiceText}
      report={unit.length === 1 ? { surface: "review", part: item.question.part } : undefined}
    />
  );

  if (!listening) {
    return (
      <li className="flex flex-col gap-2" value={number}>
        <span className="text-xs text-muted-foreground">
          <span className="font-bold text-foreground">{`${number}. `}</span>
          {"Part "}
          {first.part}
        </span>
        <ReadingStem stem={first.stem} />
        {card(unit[0])}
      </li>
    );
  }

  const partName = translate(listeningPartNames[first.part] ?? "");
  const rules = listeningPartRules(first.part);
  const isSet = unit.length > 1;
  const sound = { part: first.part, script: first.script ?? "", choices: first.choices };
  return (
    <li className="flex flex-col gap-3" value={number} data-testid={isSet ? `review-set-${first.setId}` : undefined}>
      <AudioPlayer
        testId={isSet ? `review-play-set-${first.setId ?? first.id}` : `review-play-${first.id}`}
        audioUrl={first.audioUrl}
        script={spokenText(sound)}
        onPlay={() => unit.forEach((item) => answerTiming.markPlayed(item.question.id))}
      />
      <span className="text-xs font-medium text-muted-foreground">
        {!isSet && <span className="font-bold text-foreground">{`${number}. `}</span>}
        {isSet
          ? translate("Part {part}・{partName}（設問 {count} 問）", { part: first.part, partName, count: unit.length })
          : translate("Part {part}・{partName}", { part: first.part, partName })}
      </span>
      {unit.map((item, index) => (
        <div key={item.question.id} className="flex flex-col gap-2">
          <p className="whitespace-pre-wrap text-sm">
            {isSet ? `${number + index}. ` : ""}
            {rules.showStem ? item.question.stem : translate(PART_INSTRUCTIONS[item.question.part] ?? "")}
          </p>
          {card(item)}
        </div>
      ))}
      {graded && (
        <details
          data-testid={isSet ? `review-script-set-${first.setId}` : `review-script-${first.id}`}
          className="text-sm"
        >
          <summary className="cursor-pointer">
            {translate(rules.showStem ? "台本を読む" : "読み上げた文を見る")}
          </summary>
          <p className="mt-2 whitespace-pre-wrap">{shownScript(sound)}</p>
        </details>
      )}
    </li>
  );
}
