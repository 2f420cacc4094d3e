import { storableValue } from "@/record/eventRecord";
import { isTimeText } from "@/shell/clock/timeText";
import {
  isLearnerFilePath,
  type BackupFile,
  type BackupPreferences,
  type LearnerFile,
  type QuestionGroup,
} from "./backupFile";
import { isBackupEligible } from "./eligibility";

export interface RestorePlan {
  events: BackupFile["events"];
  questions: QuestionGroup[];
  files: LearnerFile[];
  preferences: BackupPreferences;
  summary: { events: number; questions: number; files: number };
  /** Backup events left out because their time or payload cannot be recorded. */
  skippedEvents: number;
}

export interface PresentData {
  eventIds: ReadonlySet<string>;
  questionIds: ReadonlySet<string>;
  filePaths: ReadonlySet<string>;
}

const isPlainObject = (value: unknown) => typeof value === "object" && value !== null && !Array.isArray(value);

/** True the first time a key is met; a key already present or already planned is not taken again. */
function takeNew(seen: Set<string>, key: string): boolean {
  if (seen.has(key)) return false;
  seen.add(key);
  return true;
}

/** What this machine lacks of the backup; nothing present is ever planned, and nothing twice. */
export function planRestore(backup: BackupFile, present: PresentData): RestorePlan {
  const eventIds = new Set(present.eventIds);
  let skippedEvents = 0;
  // Made storable first, so an id is compared as it was recorded.
  const events = backup.events.map(storableValue).filter((event) => {
    if (eventIds.has(event.id) || !isBackupEligible(event)) return false;
    // A ts names the day file and a payload is read by every statistic: a bad one is not recorded.
    if (!isTimeText(event.ts) || !isPlainObject(event.payload)) {
      skippedEvents += 1;
      return false;
    }
    return takeNew(eventIds, event.id);
  });

  const questionIds = new Set(present.questionIds);
  const questions = backup.questions
    .map((group) => ({
      ...group,
      items: group.items.filter((item) => takeNew(questionIds, item.id)),
    }))
    .filter((group) => group.items.length > 0);

  const filePaths = new Set(present.filePaths);
  const files = backup.files.filter((file) => isLearnerFilePath(file.path) && takeNew(filePaths, file.path));

  return {
    events,
    questions,
    files,
    preferences: backup.preferences,
    summary: {
      events: events.length,
      questions: questions.reduce((total, group) => total + group.items.length, 0),
      files: files.length,
    },
    skippedEvents,
  };
}
