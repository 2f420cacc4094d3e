import { mergeQuestions, poolKey } from "@/content/pools";
import { BackupRestored } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { parseBackup, type BackupFile } from "./backupFile";
import { backupExam, backupParts, type BackupMachine } from "./backupMachine";
import { collectBackupFiles } from "./collectBackupFiles";
import { planRestore, type PresentData, type RestorePlan } from "./planRestore";

export interface PreparedRestore {
  backup: BackupFile;
  plan: RestorePlan;
}

async function presentData(machine: BackupMachine): Promise<PresentData> {
  const questionIds = new Set<string>();
  for (const part of backupParts) {
    for (const question of (await machine.pools.load(backupExam, part)).questions) questionIds.add(question.id);
  }
  const eventIds = new Set((await machine.record.readAll()).map((event) => event.id));
  const filePaths = new Set((await collectBackupFiles(machine.files)).map((file) => file.path));
  return { eventIds, questionIds, filePaths };
}

/** Parses a backup text and plans what this machine lacks of it. */
export async function prepareRestore(text: string, machine: BackupMachine): Promise<PreparedRestore> {
  const backup = parseBackup(text);
  return { backup, plan: planRestore(backup, await presentData(machine)) };
}

/**
 * Adds what this machine lacks of the backup and applies its choices. The plan is made again here
 * from a fresh read, so confirming again after a failure adds nothing that the first attempt added.
 * Answers what was actually added.
 */
export async function applyRestore(backup: BackupFile, machine: BackupMachine): Promise<RestorePlan["summary"]> {
  const plan = planRestore(backup, await presentData(machine));

  for (const event of plan.events) await machine.record.append(event as unknown as EventRecord);

  let questions = 0;
  for (const group of plan.questions) {
    questions += await machine.withPoolLock(poolKey(group.examId, group.part), async () => {
      // A pool that could not be read is never saved back: that save would clear every mark of use.
      const stored = await machine.pools.read(group.examId, group.part);
      if (!stored.ok) throw new Error(`question pool ${group.examId} part ${group.part} could not be read`);
      const merged = mergeQuestions(stored.pool, group.items);
      await machine.pools.save(merged.pool);
      return merged.added;
    });
  }

  let files = 0;
  for (const file of plan.files) {
    // A file may have appeared since the plan (or lie in a subfolder the plan cannot see): never replace it.
    if (await machine.files.exists(file.path)) continue;
    await machine.files.writeText(file.path, file.content, { executable: false });
    files += 1;
  }

  const { model, effort, persona } = plan.preferences;
  const { chooseModel, chooseEffort, selectPersona } = machine.choices;
  if (model) await chooseModel(model);
  if (effort !== undefined) await chooseEffort(effort);
  if (persona) await selectPersona(persona);

  const added = { events: plan.events.length, questions, files };
  await machine.record.append(
    BackupRestored.create({
      createdAt: backup.createdAt,
      addedEvents: added.events,
      addedQuestions: added.questions,
      addedFiles: added.files,
    }),
  );
  return added;
}
