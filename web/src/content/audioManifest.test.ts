// @vitest-environment node
// The built-in audio is rendered outside the tests (`make audio`); the committed manifest says
// which text each file was made from. These tests catch content that moved on without its audio,
// and a casting that would give a speaker the wrong voice.
// eslint-disable-next-line no-restricted-imports -- the audio plan lives with the scripts, outside the page
import {
  VOICES,
  audioItems,
  castSpeakers,
  loadContent,
  manifestOf,
  readManifest,
  sexOfNarrator,
  sexOfSpeaker,
  staleIds,
  type Content,
} from "../../scripts/audio/plan.mjs";

const content = loadContent();
const items = audioItems(content);

describe("audio manifest", () => {
  it("holds every audio object of the content, made from the text the content has now", () => {
    const { missing, changed } = staleIds(items, readManifest());
    // Either list not empty: run `make audio`, which renders the audio again and rewrites the manifest.
    expect({ missing, changed }).toEqual({ missing: [], changed: [] });
  });

  it("covers each record that carries audio once, at the storage path the record names", () => {
    const named = new Map<string, unknown>();
    for (const group of content.listening) for (const q of group.questions) named.set(q.id as string, q.audioUrl);
    for (const { area, question } of content.placement) {
      if (area === "listening") named.set(question.id as string, question.audioUrl);
    }
    for (const passage of content.shadowing) named.set(passage.id, (passage as { audioUrl?: string }).audioUrl);
    for (const drill of content.drills) named.set(drill.id, (drill as { audioUrl?: string }).audioUrl);

    expect(items.map((item) => item.id).sort()).toEqual([...named.keys()].sort());
    expect(items.filter((item) => named.get(item.id) !== item.file)).toEqual([]);
  });

  it("finds a missing id and a changed text", () => {
    const small: Content = {
      listening: [
        {
          part: 3,
          questions: [{ id: "q1", part: 3, script: "M: Is the report ready?\nW: Not yet.", choices: [] }],
        },
      ],
      placement: [
        {
          area: "listening",
          question: {
            id: "p1",
            part: 2,
            script: "Where is the bank?",
            choices: [
              { key: "A", text: "On Main Street." },
              { key: "B", text: "Yes, I do." },
              { key: "C", text: "At noon." },
            ],
          },
        },
      ],
      shadowing: [{ id: "sh-b1-1", turns: [{ speaker: "Clerk", text: "Next, please." }] }],
      drills: [{ id: "sp-b1-00000000-1", en: "I work in sales." }],
    };
    const manifest = manifestOf(audioItems(small));
    expect(staleIds(audioItems(small), manifest)).toEqual({ missing: [], changed: [] });

    small.listening[0].questions[0].script = "M: Is the report ready?\nW: It is.";
    small.placement[0].question.choices = [
      { key: "A", text: "On Main Street." },
      { key: "B", text: "Yes, I do." },
      { key: "C", text: "At one." },
    ];
    small.drills.push({ id: "sp-b1-00000000-2", en: "She works in sales." });
    expect(staleIds(audioItems(small), manifest)).toEqual({ missing: ["sp-b1-00000000-2"], changed: ["q1", "p1"] });
  });
});

describe("voices", () => {
  const sexOf = (voice: string | undefined) => VOICES[voice ?? ""]?.sex;

  it("gives each speaker a voice of the sex the label names, and two speakers two voices", () => {
    const cases: { speakers: string[]; sexes: (string | null)[] }[] = [
      { speakers: ["M", "W"], sexes: ["male", "female"] },
      { speakers: ["W", "M"], sexes: ["female", "male"] },
      { speakers: ["Ms. Patel", "Mr. Diaz"], sexes: ["female", "male"] },
      { speakers: ["Yuki", "Clerk"], sexes: ["female", "male"] },
      { speakers: ["Clerk", "Leo"], sexes: ["female", "male"] },
      { speakers: ["Mr. Adams", "Ken"], sexes: ["male", "male"] },
    ];
    for (const { speakers, sexes } of cases) {
      for (const seed of ["a", "b", "c"]) {
        const cast = castSpeakers(speakers, seed);
        expect(
          speakers.map((speaker) => sexOf(cast.get(speaker))),
          `${speakers} ${seed}`,
        ).toEqual(sexes);
        expect(new Set(cast.values()).size, `${speakers} ${seed}`).toBe(speakers.length);
      }
    }
    expect(["Announcer", "Speaker", "Staff"].map(sexOfSpeaker)).toEqual([null, null, null]);
  });

  it("gives a talk whose speaker names themselves a voice of that sex", () => {
    const cases: [string, string | null][] = [
      ["Hello, this message is for Ms. Kimberly Watts. This is Jenny calling from the dental office.", "female"],
      ["Good evening. This is Sandra Lopez with the traffic report.", "female"],
      ["Hi, I'm Mark from the IT desk.", "male"],
      ["My name is Mr. Obi, and I manage the warehouse.", "male"],
      ["Good morning, everyone. This is your captain speaking.", null],
    ];
    expect(cases.map(([text]) => sexOfNarrator(text))).toEqual(cases.map(([, sex]) => sex));

    const talks = ["a", "b", "c", "d"].map((id) => ({ id, part: 4, script: cases[0][0], choices: [] }));
    const heard = audioItems({ listening: [{ part: 4, questions: talks }], placement: [], shadowing: [], drills: [] });
    expect(heard.map((item) => sexOf(item.segments[0].voice))).toEqual(["female", "female", "female", "female"]);
  });

  it("reads a response item's question and its responses in voices of both sexes", () => {
    const responseItems = items.filter((item) => item.segments.some((segment) => segment.text === "A."));
    expect(responseItems.length).toBeGreaterThan(0);
    for (const item of responseItems) {
      const [asker, ...responses] = item.segments.map((segment) => sexOf(segment.voice));
      expect(new Set(responses), item.id).toEqual(new Set([asker === "female" ? "male" : "female"]));
    }
  });

  it("lets the content be heard in women's and men's voices and in more than one accent", () => {
    const used = new Set(items.flatMap((item) => item.segments.map((segment) => segment.voice)));
    expect(new Set([...used].map((voice) => VOICES[voice].sex))).toEqual(new Set(["female", "male"]));
    expect(new Set([...used].map((voice) => VOICES[voice].accent)).size).toBeGreaterThanOrEqual(2);
  });
});
