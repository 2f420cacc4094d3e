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
