import { placementContent } from "@/content/accessors";
import type { EventRecord } from "@/record/eventRecord";
import { PlacementItemAnswered } from "@/record/catalogue";
import {
  answerCurrent,
  appendOnce,
  chooseNext,
  earlierPlacementIds,
  finishRecords,
  placementResult,
  startRecords,
  startSession,
  type PlacementSession,
} from "./placementSession";
import { placementPageContext } from "./PlacementScreen";

const items = await placementContent("ja");
const form = { purpose: "toeic" as const, experience: "none", confidence: "average" as const };
const fixedRandom = () => 0.42;

function answerWith(session: PlacementSession, choice: (s: PlacementSession) => string | null): PlacementSession {
  const answered = answerCurrent(session, choice(session)).session;
  return { ...answered, current: chooseNext(answered) };
}

describe("a placement sitting", () => {
  it("opens with the easiest vocab item, then the easiest grammar item, and records its start", () => {
    let session = startSession(items, new Set(), form, "p1", fixedRandom)!;
    const [started, placement] = startRecords(session);
    expect(started.type).toBe("diagnostic_started");
    expect(placement.payload).toMatchObject({ placementId: "p1", priorTheta: null, startTheta: -0.5 });

    expect([session.current!.area, session.current!.b]).toEqual(["vocab", -2.5]);
    session = answerWith(session, (s) => s.current!.question.answer);
    expect([session.current!.area, session.current!.b]).toEqual(["grammar", -2.5]);
  });

  it("records 'don't know' as unknown with no choice, and grades only answers with a choice", () => {
    let session = startSession(items, new Set(), form, "p2", fixedRandom)!;
    const first = answerCurrent(session, null);
    expect(first.record.payload).toMatchObject({ outcome: "unknown", choice: null, warmup: true });
    session = { ...first.session, current: chooseNext(first.session) };
    session = answerWith(session, (s) => s.current!.question.answer);
    session = answerWith(session, () => "Z");

    const records = finishRecords(session, placementResult(session, true));
    expect(records.map((r) => r.type)).toEqual([
      "study_answers_recorded",
      "diagnostic_completed",
      "diagnostic_graded",
      "estimated_score_computed",
      "diagnostic_result_recorded",
      "placement_completed",
    ]);
    const byType = Object.fromEntries(records.map((r) => [r.type, r.payload]));
    expect((byType.study_answers_recorded.answers as unknown[]).length).toBe(2);
    expect(byType.diagnostic_completed.answeredCount).toBe(3);
    expect(byType.diagnostic_graded).toMatchObject({ correctCount: 1, answeredCount: 2 });
    expect(byType.placement_completed).toMatchObject({ answeredCount: 3, correctCount: 1, stoppedEarly: true });
  });

  it("avoids the items of an earlier placement while others remain in the area", () => {
    let first = startSession(items, new Set(), form, "p3", fixedRandom)!;
    const answered: EventRecord[] = [];
    for (let n = 0; n < 12; n += 1) {
      const step = answerCurrent(first, first.current!.question.answer);
      answered.push(step.record);
      first = { ...step.session, current: chooseNext(step.session) };
    }
    const earlier = earlierPlacementIds(answered);
    expect(earlier.size).toBe(12);

    let second = startSession(items, earlier, form, "p4", fixedRandom)!;
    for (let n = 0; n < 12; n += 1) {
      expect(earlier.has(second.current!.question.id)).toBe(false);
      second = answerWith(second, (s) => s.current!.question.answer);
    }
    // With every item seen before, they come back rather than none.
    const everyId = new Set(items.map((i) => i.question.id));
    const sitting = startSession(items, everyId, form, "p5", fixedRandom)!;
    expect([sitting.current!.area, sitting.current!.b]).toEqual(["vocab", -2.5]);
  });
});

describe("recording the finish", () => {
  const records = ["a", "b", "c"].map((id): EventRecord => ({
    id,
    ts: "2026-01-01T00:00:00Z",
    context: "c",
    type: "t",
    taskId: null,
    sessionId: null,
    payload: {},
  }));

  it.each([
    ["an append that fails before writing", false],
    ["an append that fails after its line was written", true],
  ])("a retry after %s writes every record exactly once", async (_, writtenBeforeFailure) => {
    const file: EventRecord[] = [];
    let failNext = true;
    const log = {
      readAll: async () => [...file],
      append: async (record: EventRecord) => {
        if (record.id === "b" && failNext) {
          failNext = false;
          if (writtenBeforeFailure) file.push(record);
          throw new Error("disk full");
        }
        file.push(record);
      },
    };
    await expect(appendOnce(records, log)).rejects.toThrow("disk full");
    await appendOnce(records, log);
    await appendOnce(records, log);
    expect(file.map((r) => r.id)).toEqual(["a", "b", "c"]);
  });

  it("reads earlier placements' items from their answer records only", () => {
    const answered = PlacementItemAnswered.create({
      placementId: "p",
      questionId: "q1",
      part: 5,
      area: "vocab",
      skill: null,
      difficulty: -2.5,
      outcome: "correct",
      choice: "A",
      warmup: true,
      theta: 0,
      se: 1,
    });
    expect([...earlierPlacementIds([answered, { ...records[0], payload: { questionId: "q2" } }])]).toEqual(["q1"]);
  });
});

describe("the tutor's view of the placement test", () => {
  it("shows the item on screen in test mode, unanswered, and nothing between items", () => {
    const responseItem = items.find((item) => item.area === "listening" && item.question.part === 2)!;
    const context = placementPageContext(responseItem, 7);
    expect(context?.mode).toBe("test");
    expect(context?.items).toHaveLength(1);
    expect(context?.items[0]).toMatchObject({ label: expect.stringContaining("問 7"), status: "unanswered" });
    expect(context?.items[0].picked).toBeUndefined();
    expect(placementPageContext(null, 7)).toBeNull();
  });
});
