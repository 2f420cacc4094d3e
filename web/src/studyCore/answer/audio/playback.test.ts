import { chooseVoice, missingVoiceNotice, nextSpeed, repeatDelayMs, speechText, speedLabel } from "./playback";

const voice = (lang: string, extra: Partial<{ localService: boolean; default: boolean; name: string }> = {}) => ({
  lang,
  localService: true,
  default: false,
  name: lang,
  ...extra,
});

describe("audio playback rules", () => {
  it("cycles the speed 1, 1.25, 0.75 and back to 1, labelled by pace", () => {
    const speeds = [1];
    for (let press = 0; press < 4; press += 1) speeds.push(nextSpeed(speeds.at(-1)!));
    expect(speeds).toEqual([1, 1.25, 0.75, 1, 1.25]);
    expect([0.75, 1, 1.25].map(speedLabel)).toEqual(["ゆっくり", "標準", "速め"]);
  });

  it.each([
    [500, 1_200],
    [3_456.6, 3_457],
    [20_000, 8_000],
    [0, 1_200],
    [Number.NaN, 1_200],
  ])("repeats a play of %d ms after %d ms", (played, delay) => {
    expect(repeatDelayMs(played)).toBe(delay);
  });

  it.each([
    ["W: Hello there.\nM: Hi!", "Hello there. Hi!"],
    ["Woman 2: Is it ready? Man： Not yet.\n\n\nSpeaker: Thanks.", "Is it ready? Not yet. Thanks."],
    ["M1: Take the 5:30 train.", "Take the 5:30 train."],
    ["  \n", ""],
  ])("speaks %j as %j", (script, spoken) => {
    expect(speechText(script)).toBe(spoken);
  });

  it("chooses the same tag, then the same language, local before network, a default on a tie", () => {
    const british = voice("en_GB");
    const french = voice("fr-FR");
    expect(chooseVoice([french, british], "en-US")).toBe(british);
    expect(chooseVoice([french], "en-US")).toBeNull();
    const network = voice("en-US", { localService: false });
    expect(chooseVoice([network, british], "en-US")).toBe(network);
    const localUs = voice("EN-us");
    const defaultUs = voice("en-US", { default: true });
    expect(chooseVoice([network, localUs, defaultUs], "en-US")).toBe(defaultUs);
  });

  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "このパソコン"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "この Mac"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "この端末"],
  ])("tells %s where to add an English voice", (userAgent, where) => {
    expect(missingVoiceNotice(userAgent)).toContain(where);
  });
});
