// Step 4: the plan of learning cycles, built by the AI from the record or, without an AI, by a fixed rule.
import { useRef, useState } from "react";
import { aiCallOptions } from "@/ai/readiness";
import { getAiRunner } from "@/ai/runner";
import { AiGateNotice } from "@/aiSetup/AiGateNotice";
import { aiBlockReason, aiErrorText } from "@/aiSetup/blockReason";
import { markText, translate } from "@/i18n/translate";
import { Button, Card, useElapsedSeconds } from "@/kit";
import { CurriculumGenerated, DiagnosticGraded, EstimatedScoreComputed, GoalSet } from "@/record/catalogue";
import { randomId, type EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { appStore, useAppState } from "@/shell/store/appStore";
import { toeicLr } from "@/studyCore/examDefinition";
import { latestEvent } from "@/studyCore/statistics/learnerLevel";
import { answerFacts, skillStats, weakSkills } from "@/studyCore/statistics";
import { basicCurriculum } from "./basicCurriculum";
import { requestCurriculum, type Curriculum, type CurriculumInputs } from "./curriculum";

const defaultTarget = 730;
const weakSkillLimit = 6;

const generateFailure = markText(
  "カリキュラムの生成に失敗しました。サインイン状態とネットワークを確認して、もう一度お試しください。",
);

/** What the plan is built from: the latest goal, placement result and estimate, and the weakest skills. */
export function curriculumInputs(events: readonly EventRecord[]): CurriculumInputs {
  return {
    exam: toeicLr,
    target: latestEvent(events, GoalSet)?.payload.targetScore ?? defaultTarget,
    estimate: latestEvent(events, EstimatedScoreComputed)?.payload.mid ?? null,
    partAccuracy: latestEvent(events, DiagnosticGraded)?.payload.partAccuracy ?? null,
    weakSkills: weakSkills(skillStats(toeicLr, answerFacts(events)), weakSkillLimit),
  };
}

export function CurriculumPlan({ curriculum }: { curriculum: Curriculum }) {
  return (
    <Card data-testid="curriculum-plan" className="flex flex-col gap-3 p-4">
      <p className="m-0 font-semibold">
        {translate("{sprintCount} 学習サイクル / 重点 Part: {parts}", {
          sprintCount: curriculum.sprintCount,
          parts: curriculum.focusParts.join(", "),
        })}
      </p>
      {curriculum.sprints.map((sprint) => (
        <div key={sprint.sprintIndex} data-testid="curriculum-sprint" className="flex flex-col gap-1">
          <p className="m-0 font-medium">
            {translate("サイクル {sprintIndex} — Part {focusPart}: {goal}", {
              sprintIndex: sprint.sprintIndex,
              focusPart: sprint.focusPart,
              goal: sprint.goal,
            })}
          </p>
          <ul className="m-0 pl-5 text-sm">
            {sprint.tasks.map((task, index) => (
              <li key={index}>
                {task.label} ({task.points}pt){task.why ? ` — ${task.why}` : ""}
              </li>
            ))}
          </ul>
        </div>
      ))}
    </Card>
  );
}

export function CurriculumScreen() {
  const app = useAppState();
  const blockReason = aiBlockReason(app);
  const withAi = blockReason === null;
  const [busy, setBusy] = useState(false);
  const [stage, setStage] = useState<string | null>(null);
  const [status, setStatus] = useState<{ text: string; failed: boolean } | null>(null);
  const [plan, setPlan] = useState<Curriculum | null>(null);
  const running = useRef(false);
  const elapsed = useElapsedSeconds(busy);

  async function generate() {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setStatus(null);
    const options = aiCallOptions(appStore.get());
    try {
      const inputs = curriculumInputs(await studyRecord().readAll());
      const curriculum = withAi
        ? await requestCurriculum(
            getAiRunner(),
            inputs,
            (progress) => {
              if (progress.kind === "stage") setStage(translate(progress.label));
            },
            options,
          )
        : basicCurriculum(inputs, translate);
      await studyRecord().append(CurriculumGenerated.create({ curriculumId: randomId(), ...curriculum }));
      setPlan(curriculum);
      setStatus({ text: withAi ? translate("完了") : translate("完了（簡易版）"), failed: false });
    } catch (failure) {
      setStatus({ text: aiErrorText(failure, translate(generateFailure), options.model), failed: true });
    } finally {
      running.current = false;
      setBusy(false);
      setStage(null);
    }
  }

  return (
    <div data-testid="curriculum" className="flex flex-col gap-4">
      <h2 className="m-0 text-lg font-semibold">{translate("STEP 4 — カリキュラム生成 (弱点 Part 優先)")}</h2>
      <AiGateNotice reason={blockReason} optionalAi />
      <Card className="flex flex-col gap-3 p-4">
        {withAi ? (
          <Button data-testid="curriculum-generate" disabled={busy} onClick={() => void generate()}>
            {busy ? translate("生成中…({elapsed}s)", { elapsed }) : translate("AI でカリキュラムを作る")}
          </Button>
        ) : (
          <>
            <Button data-testid="curriculum-generate-basic" disabled={busy} onClick={() => void generate()}>
              {translate("簡易カリキュラムを作る（AI なし）")}
            </Button>
            <p className="m-0 text-sm text-muted-foreground">
              {translate(
                "簡易版は診断結果から弱点 Part を選んで決まった型で組みます。AI 版は目標と弱点に合わせて中身を細かく作ります。",
              )}
            </p>
          </>
        )}
        {(status || stage) && (
          <p
            data-testid="curriculum-status"
            role={status?.failed ? "alert" : undefined}
            className={`m-0 text-sm ${status?.failed ? "text-destructive" : "text-muted-foreground"}`}
          >
            {status?.text ?? stage}
          </p>
        )}
      </Card>
      {plan && <CurriculumPlan curriculum={plan} />}
    </div>
  );
}
