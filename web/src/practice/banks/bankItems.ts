// Items of the web service's question banks and daily set become question records here. A field of
// the wrong kind is left out; a record that still fails its schema is dropped.
import { ListeningQuestion, ReadingQuestion } from "@/content/schemas";

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === "string";

/** The item's question object; anything else counts as empty. */
export function itemQuestion(item: unknown): Fields {
  const question = isObject(item) ? item.question : undefined;
  return isObject(question) ? question : {};
}

function readingFields(item: unknown): Fields {
  const source = isObject(item) ? item : {};
  const question = itemQuestion(item);
  const fields: Fields = {
    id: source.id,
    part: question.part,
    stem: question.stem,
    choices: question.choices,
    answer: question.answer,
  };
  if (isText(question.explanation)) fields.explanation = question.explanation;
  const band = source.band;
  if (typeof band === "number" && Number.isInteger(band) && band >= 1 && band <= 5) fields.difficulty = band;
  const skill = question.skill;
  if (isText(skill) && skill.length >= 1 && skill.length <= 40) fields.skill = skill;
  return fields;
}

export function readingFromItem(item: unknown): ReadingQuestion | null {
  const parsed = ReadingQuestion.safeParse(readingFields(item));
  return parsed.success ? parsed.data : null;
}

export function listeningFromItem(item: unknown): ListeningQuestion | null {
  const question = itemQuestion(item);
  const fields = readingFields(item);
  fields.script = isText(question.script) ? question.script : "";
  for (const key of ["audioUrl", "imageUrl"] as const) {
    const value = question[key];
    if (isText(value) && value !== "") fields[key] = value;
  }
  const { setId, setNo } = question;
  const setIdValid = isText(setId) && setId.length >= 1 && setId.length <= 80;
  const setNoValid = typeof setNo === "number" && Number.isInteger(setNo) && setNo >= 1 && setNo <= 10;
  if (setIdValid && setNoValid) Object.assign(fields, { setId, setNo });
  const parsed = ListeningQuestion.safeParse(fields);
  return parsed.success ? parsed.data : null;
}

/** Each listening element that passes its schema, in order; stored files are never trusted as they stand. */
export function checkedListening(elements: readonly unknown[]): ListeningQuestion[] {
  return elements.flatMap((element) => {
    const parsed = ListeningQuestion.safeParse(element);
    return parsed.success ? [parsed.data] : [];
  });
}
