import * as catalogue from "@/record/catalogue";
import type { EventType } from "./defineEventType";

const eventTypes = Object.values(catalogue).filter(
  (value): value is EventType<Record<string, unknown>> =>
    typeof value === "object" && value !== null && "create" in value,
);

describe("event catalogue", () => {
  it("holds the 49 types, each once, in its context", () => {
    const byType = Object.fromEntries(eventTypes.map((type) => [type.type, type.context]));
    expect(eventTypes).toHaveLength(49);
    expect(Object.keys(byType)).toHaveLength(49);
    expect(byType).toMatchObject({
      study_answers_recorded: "study",
      review_item_graded: "review",
      placement_completed: "diagnostic",
      diagnostic_graded: "scoring",
      estimated_score_computed: "scoring",
      curriculum_revised: "curriculum",
      conversation_message: "conversation",
      exam_result_reported: "report",
      ai_main_selected: "ai",
      announcements_read: "announcement",
      question_problem_reported: "telemetry",
    });
  });

  it("builds records with null task, the given session, and a payload its own schema reads back", () => {
    const record = catalogue.ConversationMessage.create(
      { scenarioId: "teacher-chat", role: "assistant", text: "Hello", provider: "claude" },
      { sessionId: "s-1" },
    );
    expect(record).toMatchObject({
      context: "conversation",
      type: "conversation_message",
      taskId: null,
      sessionId: "s-1",
    });
    expect(catalogue.ConversationMessage.parse(record)).toEqual(record.payload);
    expect(catalogue.ConversationStarted.parse(record)).toBeNull();
    expect(catalogue.ConversationMessage.parse({ ...record, payload: { role: "robot" } })).toBeNull();
  });
});
