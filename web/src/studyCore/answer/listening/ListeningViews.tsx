// A listening question, or a set of questions that share one recording: the player over what is
// heard, the photo or the instruction of the part, the choices, and the script once graded.
import { listeningPartNames, listeningPartRules, shownScript, spokenText } from "@/content/listeningPresentation";
import type { ListeningQuestion } from "@/content/schemas";
import { markText, translate } from "@/i18n/translate";
import { answerTiming } from "@/studyCore/answer/answerTiming";
import { AudioPlayer } from "@/studyCore/answer/audio/AudioPlayer";
import { QuestionCard } from "@/studyCore/answer/QuestionCard";
import type { ReadStoredPicture } from "@/shell/files/storedPictures";
import { QuestionPhoto } from "./QuestionPhoto";

const PART_INSTRUCTIONS: Record<number, string> = {
  1: markText("「▶ 再生」ボタンで 4 つの説明を聞き、写真を最もよく表しているものを選んでください。"),
  2: markText("「▶ 再生」ボタンで発言と 3 つの応答を聞き、最も適切な応答を選んでください。"),
};

const partName = (part: number) => translate(listeningPartNames[part] ?? "");

function ScriptFold({ testId, title, text }: { testId: string; title: string; text: string }) {
  return (
    <details data-testid={testId} className="rounded-md border border-border p-3 text-sm">
      <summary className="cursor-pointer">{translate(title)}</summary>
      <p className="mt-2 whitespace-pre-wrap">{text}</p>
    </details>
  );
}

export function ListeningQuestionView({
  question,
  selected,
  onChoose,
  graded,
  prefix,
  surface,
  readStoredPicture,
}: {
  question: ListeningQuestion;
  selected: string | undefined;
  onChoose: (key: string) => void;
  graded: boolean;
  prefix: string;
  surface?: string;
  readStoredPicture?: ReadStoredPicture;
}) {
  const rules = listeningPartRules(question.part);
  return (
    <div className="flex flex-col gap-3">
      <AudioPlayer
        testId={`${prefix}-play-${question.id}`}
        audioUrl={question.audioUrl}
        script={spokenText(question)}
        onPlay={() => answerTiming.markPlayed(question.id)}
      />
      <span className="text-xs font-bold text-muted-foreground">
        {translate("Part {part}・{partName}", { part: question.part, partName: partName(question.part) })}
      </span>
      {rules.showImage && (
        <QuestionPhoto
          testId={`${prefix}-image-${question.id}`}
          imageUrl={question.imageUrl}
          imagePath={question.imagePath}
          readStoredPicture={readStoredPicture}
        />
      )}
      <p className="whitespace-pre-wrap text-sm">
        {rules.showStem ? question.stem : translate(PART_INSTRUCTIONS[question.part] ?? "")}
      </p>
      <QuestionCard
        question={question}
        selected={selected}
        onChoose={onChoose}
        graded={graded}
        testIdPrefix={`${prefix}-choice`}
        hideTextUntilGraded={rules.hideChoiceText}
        report={surface ? { surface, part: question.part } : undefined}
      />
      {graded && (
        <ScriptFold
          testId={`${prefix}-script-${question.id}`}
          title={rules.showStem ? markText("台本を読む") : markText("読み上げた文を見る")}
          text={shownScript(question)}
        />
      )}
    </div>
  );
}

export function ListeningSetView({
  questions,
  answers,
  onChoose,
  graded,
  prefix,
  surface,
  firstNumber,
}: {
  questions: readonly ListeningQuestion[];
  answers: Readonly<Record<string, string>>;
  onChoose: (questionId: string, key: string) => void;
  graded: boolean;
  prefix: string;
  surface?: string;
  firstNumber: number;
}) {
  const first = questions[0];
  const setId = first.setId ?? first.id;
  return (
    <div data-testid={`${prefix}-set-${setId}`} className="flex flex-col gap-3">
      <AudioPlayer
        testId={`${prefix}-play-set-${setId}`}
        audioUrl={first.audioUrl}
        script={spokenText(first)}
        onPlay={() => questions.forEach((question) => answerTiming.markPlayed(question.id))}
      />
      <span className="text-xs font-bold text-muted-foreground">
        {translate("Part {part}・{partName}（設問 {count} 問）", {
          part: first.part,
          partName: partName(first.part),
          count: questions.length,
        })}
      </span>
      <ol className="flex flex-col gap-4">
        {questions.map((question, index) => (
          <li key={question.id} value={firstNumber + index} className="flex flex-col gap-2">
            <p className="whitespace-pre-wrap text-sm">
              <span className="font-bold">{`${firstNumber + index}. `}</span>
              {question.stem}
            </p>
            <QuestionCard
              question={question}
              selected={answers[question.id]}
              onChoose={(key) => onChoose(question.id, key)}
              graded={graded}
              testIdPrefix={`${prefix}-choice`}
              report={surface ? { surface, part: question.part } : undefined}
            />
          </li>
        ))}
      </ol>
      {graded && (
        <ScriptFold testId={`${prefix}-script-set-${setId}`} title={markText("台本を読む")} text={shownScript(first)} />
      )}
    </div>
  );
}
