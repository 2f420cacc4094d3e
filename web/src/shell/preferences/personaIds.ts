/** The tutor personas a learner can choose, and `none` for a plain voice without a character. */
export const personaIds = ["clio", "thalia", "urania", "calliope", "none"] as const;
export type PersonaId = (typeof personaIds)[number];

export const defaultPersona: PersonaId = "clio";

/** Any id no persona has means the default persona. */
export function normalisePersonaId(id: unknown): PersonaId {
  return (personaIds as readonly unknown[]).includes(id) ? (id as PersonaId) : defaultPersona;
}
