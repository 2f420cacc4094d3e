import { z } from "zod";
import { clampSidebarWidth, sidebarDefaultWidth } from "@/kit";
import { mainAiOf, normaliseModel, normaliseModelProfiles } from "./modelRules";
import { normalisePersonaId } from "./personaIds";
import type { AppState } from "@/shell/store/appState";
import type { Locale } from "@/i18n/locale";

/** Each stored field with the values it may hold; the order is the order in which they are written. */
const fieldSchemas = {
  model: z.string().min(1),
  mainAi: z.enum(["claude", "chatgpt"]).nullable(),
  modelProfiles: z.record(z.string(), z.unknown()),
  aiExplicit: z.boolean(),
  effort: z.enum(["low", "medium", "high", "xhigh", "max"]),
  locale: z.enum(["ja", "ko", "zh-TW"]),
  persona: z.string().min(1),
  personaPicked: z.boolean(),
  theme: z.enum(["light", "dark", "system"]),
  sidebarWidth: z.number().int().positive(),
  telemetry: z.boolean(),
  announcementsRead: z.array(z.string()),
  introducedVersion: z.string(),
};
type FieldName = keyof typeof fieldSchemas;
const fieldNames = Object.keys(fieldSchemas) as FieldName[];

export const Preferences = z.object(fieldSchemas).partial();
export type Preferences = z.infer<typeof Preferences>;

/**
 * How the file was found. A damaged or unreadable file still holds the learner's choices as far as we
 * know, so it must never be written over before a copy of it is kept.
 */
export type PreferencesFileState = "missing" | "read" | "damaged" | "unreadable";

export interface LoadedPreferences {
  record: Preferences;
  file: PreferencesFileState;
  /** Fields present in the file whose value was not allowed; each falls back on its own. */
  rejected: FieldName[];
}

const CODE_FENCE = /^```(?:json)?\r?\n([\s\S]*)\r?\n```$/;

function withoutCodeFence(text: string): string {
  const trimmed = text.trim();
  const fenced = CODE_FENCE.exec(trimmed);
  return fenced ? fenced[1].trim() : trimmed;
}

/** Null when the text is not a JSON object; otherwise every allowed field, each checked on its own. */
export function parsePreferences(text: string): Omit<LoadedPreferences, "file"> | null {
  let raw: unknown;
  try {
    raw = JSON.parse(withoutCodeFence(text));
  } catch {
    return null;
  }
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return null;
  const stored = raw as Record<string, unknown>;
  const record: Record<string, unknown> = {};
  const rejected: FieldName[] = [];
  for (const name of fieldNames) {
    if (!(name in stored)) continue;
    const checked = fieldSchemas[name].safeParse(stored[name]);
    if (checked.success) record[name] = checked.data;
    else rejected.push(name);
  }
  return { record: record as Preferences, rejected };
}

/** The learner's language as the preferences give it; Japanese where they name none. */
export const preferredLocale = (record: Preferences): Locale => record.locale ?? "ja";

/** The loaded preferences copied into the store state; keys the file does not speak for keep their value. */
export function preferencesIntoState(state: AppState, loaded: LoadedPreferences): AppState {
  const { record } = loaded;
  const model = normaliseModel(record.model);
  // A switch we could not read must not send usage data the learner may have turned off.
  const telemetryUnreadable =
    loaded.file === "damaged" || loaded.file === "unreadable" || loaded.rejected.includes("telemetry");
  return {
    ...state,
    model,
    mainAi: mainAiOf(record),
    modelProfiles: normaliseModelProfiles(record.modelProfiles, model),
    aiExplicit: record.aiExplicit ?? false,
    effort: record.effort ?? null,
    locale: preferredLocale(record),
    persona: normalisePersonaId(record.persona),
    personaPicked: record.personaPicked ?? false,
    theme: record.theme ?? "light",
    sidebarWidth: clampSidebarWidth(record.sidebarWidth ?? sidebarDefaultWidth),
    telemetry: record.telemetry ?? !telemetryUnreadable,
    announcementsRead: record.announcementsRead ?? [],
    introducedVersion: record.introducedVersion ?? null,
  };
}

/** The whole persisted part of a state, in the fixed field order, leaving out values that mean "default". */
export function preferencesOf(state: AppState): Preferences {
  return {
    model: state.model,
    mainAi: state.mainAi,
    modelProfiles: state.modelProfiles,
    ...(state.aiExplicit ? { aiExplicit: true } : {}),
    ...(state.effort !== null ? { effort: state.effort } : {}),
    locale: state.locale,
    persona: state.persona,
    personaPicked: state.personaPicked,
    theme: state.theme,
    ...(state.sidebarWidth !== sidebarDefaultWidth ? { sidebarWidth: state.sidebarWidth } : {}),
    telemetry: state.telemetry,
    announcementsRead: state.announcementsRead,
    ...(state.introducedVersion !== null ? { introducedVersion: state.introducedVersion } : {}),
  };
}
