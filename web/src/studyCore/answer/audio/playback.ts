/** Speeds of the player, cycled by its speed button; it starts at 1. */
export const AUDIO_SPEEDS = [0.75, 1, 1.25] as const;

export function nextSpeed(speed: number): number {
  const index = AUDIO_SPEEDS.indexOf(speed as (typeof AUDIO_SPEEDS)[number]);
  return AUDIO_SPEEDS[(index + 1) % AUDIO_SPEEDS.length];
}

export function speedLabel(speed: number): string {
  return speed < 1 ? "ゆっくり" : speed > 1 ? "速め" : "標準";
}

const REPEAT_MIN_MS = 1_200;
const REPEAT_MAX_MS = 8_000;

/** The silence before a repeat: as long as the play took, so the learner can say it back. */
export function repeatDelayMs(playMs: number): number {
  if (!Number.isFinite(playMs) || playMs <= 0) return REPEAT_MIN_MS;
  return Math.min(REPEAT_MAX_MS, Math.max(REPEAT_MIN_MS, Math.round(playMs)));
}

const SPEAKER_LABEL = /^\s*(?:(?:Woman|Man|Speaker)\s*\d*|[A-Za-z]{1,3}\d?)\s*[:：]\s*/;

/** A script as one text to speak: sentences and lines joined, speaker labels such as "W:" left unspoken. */
export function speechText(script: string): string {
  return script
    .split(/[\r\n]+|(?<=[.!?])[ \t]+/)
    .map((piece) => piece.replace(SPEAKER_LABEL, "").trim())
    .filter((piece) => piece !== "")
    .join(" ");
}

export interface VoiceLike {
  lang: string;
  localService: boolean;
  default: boolean;
}

const tagOf = (lang: string) => lang.replace(/_/g, "-").toLowerCase();

/** The closest voice for the language: same tag, else same primary language; local before network. */
export function chooseVoice<V extends VoiceLike>(voices: readonly V[], lang: string): V | null {
  const wanted = tagOf(lang);
  const primary = wanted.split("-")[0];
  let best: { voice: V; score: number } | null = null;
  for (const voice of voices) {
    const tag = tagOf(voice.lang);
    const match = tag === wanted ? 0 : tag.split("-")[0] === primary ? 2 : null;
    if (match === null) continue;
    const score = match + (voice.localService ? 0 : 1);
    if (!best || score < best.score || (score === best.score && voice.default && !best.voice.default)) {
      best = { voice, score };
    }
  }
  return best?.voice ?? null;
}

/** Where to add an English voice, for the platform the user agent names. */
export function missingVoiceNotice(userAgent: string): string {
  if (/Windows/.test(userAgent)) {
    return "英語の読み上げ音声がこのパソコンに入っていません。Windows の［設定］›［時刻と言語］›［音声認識］で「English (United States)」の音声を追加し、アプリを開き直してください。";
  }
  if (/Mac/.test(userAgent)) {
    return "英語の読み上げ音声がこの Mac に入っていません。［システム設定］›［アクセシビリティ］›［読み上げコンテンツ］の「システムの声」で英語の声を追加し、アプリを開き直してください。";
  }
  return "英語の読み上げ音声がこの端末に入っていません。端末の設定で英語の音声を追加し、アプリを開き直してください。";
}
