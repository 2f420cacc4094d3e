// Generates a long, realistic study record for benchmarks: one file per UTC day, as stored.
import type { EventRecord } from "../src/record/eventRecord";
import { toeicLr } from "../src/studyCore/examDefinition";
import { seededRandom } from "../scripts/seeded-random.mjs";

export interface GeneratedRecord {
  events: EventRecord[];
  /** Day-file path under `.quill/audit` → its JSON-lines text. */
  files: Map<string, string>;
}

const DAY_MS = 86_400_000;

export function generateStudyRecord({
  days = 1100,
  events: target = 100_000,
  seed = 42,
  end = Date.UTC(2026, 11, 1),
  // A weekly sprint's goal, curriculum and retrospective and a fortnightly diagnostic, as a learner
  // following the learning cycle leaves them: what the history screen lists.
  learningCycle = false,
} = {}): GeneratedRecord {
  const random = seededRandom(seed);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const perDay = target / days;
  const events: EventRecord[] = [];
  let counter = 0;
  const recordedIds: string[] = [];

  const push = (ms: number, context: string, type: string, payload: Record<string, unknown>) => {
    counter += 1;
    events.push({
      context,
      type,
      taskId: null,
      sessionId: null,
      payload,
      id: counter.toString(36).padStart(10, "0"),
      ts: new Date(ms).toISOString().replace(/\.\d{3}Z$/, "Z"),
    });
  };

  const pushSprint = (ms: number, day: number) => {
    const targetScore = 600 + 5 * day;
    push(ms, "goal", "goal_set", { targetScore, deadline: new Date(end + 90 * DAY_MS).toISOString().slice(0, 10) });
    push(ms, "curriculum", "curriculum_generated", {
      curriculumId: `c${day}`,
      targetScore,
      focusParts: [5, 7],
      sprintCount: 2,
      sprints: [5, 7].map((focusPart) => ({
        focusPart,
        goal: `Part ${focusPart} accuracy 80%`,
        tasks: [{ label: "Daily drill" }, { label: "Review mistakes" }],
      })),
    });
    push(ms + 6 * DAY_MS, "sprint", "sprint_retrospective_recorded", {
      sprintId: `s${day}`,
      keep: "Studied every morning before work.",
      problem: "Ran out of time on the long passages.",
      try: "Skim the questions before reading the passage.",
    });
  };
  const pushDiagnostic = (ms: number, day: number) => {
    const questions = Array.from({ length: 10 }, (_, index) => {
      const answer = pick(["A", "B", "C", "D"]);
      const correct = random() < 0.7;
      return {
        part: 5,
        stem: `The manager ___ the report before the meeting (${index + 1}).`,
        choices: ["A", "B", "C", "D"].map((key) => ({ key, text: `choice ${key}` })),
        answer,
        userChoice: correct ? answer : "A",
        correct,
        explanation: "時制の問題です。",
      };
    });
    const mid = 500 + Math.floor(random() * 200);
    push(ms, "diagnostic", "diagnostic_result_recorded", {
      diagnosticId: `dc${day}`,
      band: { low: mid - 50, high: mid + 50, mid },
      partAccuracy: { "5": 0.7, "7": 0.6 },
      correctCount: questions.filter((question) => question.correct).length,
      answeredCount: questions.length,
      questions,
    });
  };

  for (let day = 0; day < days && events.length < target; day += 1) {
    let ms = end - (days - day) * DAY_MS + 8 * 3_600_000;
    const dayEnd = events.length + Math.round(perDay * (0.5 + random()));
    if (day % 90 === 0) {
      const mid = 400 + Math.floor(random() * 400);
      push(ms, "scoring", "estimated_score_computed", {
        diagnosticId: `d${day}`,
        examId: "toeic-lr",
        low: mid - 50,
        high: mid + 50,
        mid,
        confidence: 0.6,
      });
    }
    if (learningCycle && day % 7 === 0) pushSprint(ms, day);
    if (learningCycle && day % 14 === 0) pushDiagnostic(ms, day);
    while (events.length < dayEnd) {
      ms += 30_000 + Math.floor(random() * 300_000);
      const roll = random();
      if (roll < 0.35) {
        const part = 1 + Math.floor(random() * 7);
        const answers = Array.from({ length: 10 }, () => {
          const skill = pick(toeicLr.skills[part]).id;
          return {
            questionId: `q${part}-${Math.floor(random() * 3000)}`,
            part,
            skill,
            band: 1 + Math.floor(random() * 4),
            correct: random() < 0.7,
          };
        });
        push(ms, "study", "study_answers_recorded", { surface: "study", answers });
        push(ms, "study", "study_test_graded", {
          testId: `t${counter}`,
          correctCount: answers.filter((a) => a.correct).length,
          questionCount: 10,
        });
      } else if (roll < 0.5) {
        const id = `q5-${Math.floor(random() * 3000)}`;
        recordedIds.push(id);
        push(ms, "review", "review_item_recorded", {
          source: "study",
          question: {
            id,
            part: 5,
            stem: "The committee ___ the proposal next week.",
            choices: ["A", "B", "C", "D"].map((key) => ({ key, text: `choice ${key}` })),
            answer: pick(["A", "B", "C", "D"]),
            explanation: "時制の問題です。",
            skill: "tense-voice",
            difficulty: 1 + Math.floor(random() * 4),
          },
        });
      } else if (roll < 0.75 && recordedIds.length > 0) {
        push(ms, "review", "review_item_graded", { questionId: pick(recordedIds), correct: random() < 0.75 });
      } else {
        push(ms, "conversation", "conversation_message", {
          scenarioId: "teacher-chat",
          role: pick(["user", "assistant"]),
          text: "Could you explain this sentence again?",
        });
      }
    }
  }

  const files = new Map<string, string>();
  for (const event of events) {
    const path = `.quill/audit/${event.ts.slice(0, 10)}.jsonl`;
    files.set(path, `${files.get(path) ?? ""}${JSON.stringify(event)}\n`);
  }
  return { events, files };
}
