// One bank file per exam part: the ids received, the service's cursor, and the listening questions.
import type { DataFiles } from "@/shell/files/dataFiles";

export const BANK_FORMAT = 4;

export interface ContentBank {
  part: number;
  cursor: string | null;
  ids: string[];
  /** Listening questions as stored; readers check each one before use. */
  listening: unknown[];
  lang?: string;
  format?: number;
}

export interface BankStore {
  load(examId: string, part: number): Promise<ContentBank>;
  save(examId: string, bank: ContentBank): Promise<void>;
}

export const bankPath = (examId: string, part: number) => `.quill/orb-bank/${examId}-part${part}.json`;

export const emptyBank = (part: number): ContentBank => ({ part, cursor: null, ids: [], listening: [] });

/** Reads leniently: a field of the wrong kind counts as absent; an unreadable file is the empty bank. */
export function readBank(part: number, text: string): ContentBank {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return emptyBank(part);
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return emptyBank(part);
  const stored = value as Record<string, unknown>;
  const bank: ContentBank = {
    part,
    cursor: typeof stored.cursor === "string" ? stored.cursor : null,
    ids: Array.isArray(stored.ids) ? stored.ids.filter((id): id is string => typeof id === "string") : [],
    listening: Array.isArray(stored.listening) ? stored.listening : [],
  };
  if (typeof stored.lang === "string") bank.lang = stored.lang;
  if (typeof stored.format === "number") bank.format = stored.format;
  return bank;
}

export function createBankStore(files: DataFiles): BankStore {
  return {
    async load(examId, part) {
      try {
        return readBank(part, await files.readText(bankPath(examId, part)));
      } catch {
        return emptyBank(part);
      }
    },
    save: (examId, bank) => files.writeText(bankPath(examId, bank.part), JSON.stringify(bank)),
  };
}
