// Statistics and the review queue are carried over appended records instead of derived afresh:
// at every step they must equal what a fresh record of the same lines gives.
import { createEventRecord, type EventRecord } from "@/record/eventRecord";
import { buildReviewQueue } from "@/study/review/queue";
import { reviewItems } from "@/study/review/schedule";
import {
  learnerLevel,
  levelForScore,
  progressSummary,
  studyBand,
  studyStreak,
  weaknessAnalysis,
} from "@/studyCore/statistics";
import { toeicLr } from "@/studyCore/examDefinition";

const now = "2026-03-02T12:00:00.000Z";

const event = (context: string, type: string, ts: string, payload: Record<string, unknown>) =>
  createEventRecord({ context, type, taskId: null, sessionId: null, payload, ts });

/** A record of `days` days before 2 March 2026, a few dozen records a day, the same for a seed. */
function generatedRecord(days: number, seed = 7): EventRecord[] {
  let state = seed;
  const random = () => (state = (state * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const events: EventRecord[] = [];
  const recorded: string[] = [];
  const push = (ms: number, context: string, type: string, payload: Record<string, unknown>) =>
    events.push(event(context, type, new Date(ms).toISOString().replace(/\.\d{3}Z$/, "Z"), payload));
  for (let day = 0; day < days; day += 1) {
    let ms = Date.UTC(2026, 2, 2) - (days - day) * 86_400_000 + 8 * 3_600_000;
    if (day % 20 === 0) {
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
    // A day off now and then, so streaks break.
    const count = random() < 0.15 ? 0 : 10 + Math.floor(random() * 40);
    for (let i = 0; i < count; i += 1) {
      ms += 30_000 + Math.floor(random() * 300_000);
      const roll = random();
      if (roll < 0.35) {
        const part = 1 + Math.floor(random() * 7);
        const answers = Array.from({ length: 10 }, () => ({
          questionId: `q${part}-${Math.floor(random() * 300)}`,
          part,
          skill: pick(toeicLr.skills[part]).id,
          band: 1 + Math.floor(random() * 4),
          correct: random() < 0.7,
        }));
        push(ms, "study", "study_answers_recorded", { surface: "study", answers });
        push(ms, "study", "study_test_graded", {
          correctCount: answers.filter((a) => a.correct).length,
          questionCount: 10,
        });
      } else if (roll < 0.5) {
        const id = `q5-${Math.floor(random() * 200)}`;
        recorded.push(id);
        push(ms, "review", "review_item_recorded", {
          source: "study",
          question: {
            id,
            part: 5,
            stem: "The committee ___ the proposal next week.",
            choices: ["A", "B", "C", "D"].map((key) => ({ key, text: `choice ${key}` })),
            answer: "B",
            skill: "tense-voice",
            difficulty: 1 + Math.floor(random() * 4),
          },
        });
      } else if (roll < 0.8 && recorded.length > 0) {
        push(ms, "review", "review_item_graded", { questionId: pick(recorded), correct: random() < 0.75 });
      } else {
        push(ms, "conversation", "conversation_message", { scenarioId: "teacher-chat", role: "user", text: "Again?" });
      }
    }
  }
  return events;
}

function everything(events: readonly EventRecord[]) {
  const band = studyBand(events);
  return {
    weakness: weaknessAnalysis(events),
    progress: progressSummary(events),
    streak: studyStreak(events, now),
    level: learnerLevel(events, levelForScore),
    band,
    items: reviewItems(events),
    queue: buildReviewQueue(events, { sinceIso: "2026-03-01T15:00:00.000Z", nowIso: now, band, dailyLimit: 10 }),
  };
}

/** The same computation over records read afresh: new objects, so nothing derived before applies. */
const fresh = (events: readonly EventRecord[]) => everything(structuredClone(events));

// Kinds the generated record lacks, and records that count for nothing.
const extras = (ts: string): EventRecord[] => [
  event("scoring", "diagnostic_graded", ts, {
    diagnosticId: "d1",
    correctCount: 30,
    answeredCount: 40,
    partAccuracy: { "5": 0.7, "2": 0.9 },
  }),
  event("report", "exam_result_reported", ts, { taken: true, kind: "official", score: 705, takenOn: "2026-02-20" }),
  event("scoring", "diagnostic_graded", ts, { diagnosticId: "d2", correctCount: 3, answeredCount: 4 }),
  event("review", "review_item_graded", ts, { questionId: 7 }),
  event("study", "study_test_graded", "not a time", { correctCount: 1, questionCount: 2 }),
];

describe("statistics and review queue of a record appended to", () => {
  it("equal those of the same record read afresh, step by step", () => {
    const events = generatedRecord(90);
    // Steps of one record, a few, a screen's worth, and the rest with the extra kinds among them.
    const steps = [
      events.slice(1200, 1201),
      [...events.slice(1201, 1208), ...extras("2026-02-01T10:00:00Z")],
      events.slice(1208, 1900),
      [...events.slice(1900, -1), ...extras("2026-03-02T10:00:00Z"), events.at(-1)!],
    ];
    const grown = events.slice(0, 1200);
    const carried = [everything(grown.slice())];
    const records = [grown.slice()];
    for (const step of steps) {
      grown.push(...step);
      // A copy, as every screen reads.
      carried.push(everything(grown.slice()));
      records.push(grown.slice());
    }
    // Afresh only now: a fresh record in between would have every step derived afresh as well.
    records.forEach((record, step) => expect(carried[step], `step ${step}`).toEqual(fresh(record)));
  });

  it("derive afresh a record that changed before its end, and a shorter one asked again", () => {
    const events = generatedRecord(30);
    const full = events.slice();
    everything(full);
    // A pulled record placed in the middle, as a merge from another machine does.
    const merged = [...events.slice(0, 400), ...extras("2026-02-15T00:00:00Z"), ...events.slice(400)];
    expect(everything(merged)).toEqual(fresh(merged));
    const shorter = events.slice(0, 500);
    expect(everything(shorter)).toEqual(fresh(shorter));
    expect(everything(full.slice())).toEqual(fresh(full));
  });
});
