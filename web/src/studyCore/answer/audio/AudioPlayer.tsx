import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Button } from "@/kit";
import { markText, translate } from "@/i18n/translate";
import { clock } from "@/shell/clock/clock";
import { chooseVoice, missingVoiceNotice, nextSpeed, repeatDelayMs, speechText, speedLabel } from "./playback";

interface AudioPlayerProps {
  /** Recorded audio; without it the script is read by speech synthesis. */
  audioUrl?: string | null;
  script: string;
  lang?: string;
  testId: string;
  onPlay?: () => void;
}

type PitchKeeping = HTMLAudioElement & { mozPreservesPitch?: boolean; webkitPreservesPitch?: boolean };

const READ_ALOUD_INSTEAD = markText("AI 音声を再生できなかったので、端末の読み上げで流します。");

/** Plays a question's sound, with speed steps and a repeat mode that leaves room to say it back. */
export function AudioPlayer({ audioUrl, script, lang = "en-US", testId, onPlay }: AudioPlayerProps) {
  const [playing, setPlaying] = useState(false);
  const [speed, setSpeed] = useState(1);
  const [repeat, setRepeat] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  // Recorded audio that cannot be played (missing, refused, broken) gives way to reading the script.
  const [readAloud, setReadAloud] = useState(false);
  const recorded = readAloud ? null : audioUrl;
  const audio = useRef<HTMLAudioElement | null>(null);
  const holder = useRef<HTMLSpanElement>(null);
  const voices = useRef<SpeechSynthesisVoice[]>([]);
  // The play loop reads these from callbacks, so it needs their current values, not a render's.
  const current = useRef({
    speed,
    repeat,
    readAloud: false,
    active: false,
    startedAt: 0,
    playNo: 0,
    cancelRepeat: () => {},
  });
  useLayoutEffect(() => {
    current.current.speed = speed;
    current.current.repeat = repeat;
  }, [speed, repeat]);

  useEffect(() => {
    if (recorded || typeof speechSynthesis === "undefined") return;
    const synthesis = speechSynthesis;
    const readVoices = () => {
      voices.current = synthesis.getVoices();
    };
    readVoices();
    synthesis.addEventListener("voiceschanged", readVoices);
    return () => synthesis.removeEventListener("voiceschanged", readVoices);
  }, [recorded]);

  const stop = () => {
    const state = current.current;
    state.active = false;
    state.cancelRepeat();
    if (audio.current) {
      audio.current.pause();
      audio.current.currentTime = 0;
    }
    if ((!audioUrl || state.readAloud) && typeof speechSynthesis !== "undefined") speechSynthesis.cancel();
    setPlaying(false);
  };

  // Only the newest play may end the playing: restarting speech cancels the previous
  // utterance, whose late end must not stop or repeat the new one.
  const playEnded = (playNo = current.current.playNo) => {
    const state = current.current;
    if (!state.active || playNo !== state.playNo) return;
    if (state.repeat) {
      state.cancelRepeat = clock.after(repeatDelayMs(clock.now() - state.startedAt), playOnce);
    } else {
      state.active = false;
      setPlaying(false);
    }
  };

  // Making a media element holds the web view up for a good tenth of a second or more, so the
  // recording's element is made when it is first played, not with the player.
  const media = useRef({ ended: () => {}, failed: () => {} });
  const recordedElement = (): HTMLAudioElement | null => {
    if (!recorded) return null;
    if (!audio.current) {
      const element = document.createElement("audio");
      element.preload = "none";
      element.src = recorded;
      element.addEventListener("ended", () => media.current.ended());
      element.addEventListener("error", () => media.current.failed());
      element.addEventListener("abort", () => media.current.failed());
      holder.current?.append(element);
      audio.current = element;
    }
    return audio.current;
  };
  useEffect(
    () => () => {
      audio.current?.pause();
      audio.current?.remove();
      audio.current = null;
    },
    [recorded],
  );

  const playOnce = () => {
    current.current.startedAt = clock.now();
    const playNo = ++current.current.playNo;
    const element = recordedElement() as PitchKeeping | null;
    if (audioUrl && element && !current.current.readAloud) {
      element.playbackRate = current.current.speed;
      element.preservesPitch = true;
      if ("mozPreservesPitch" in element) element.mozPreservesPitch = true;
      if ("webkitPreservesPitch" in element) element.webkitPreservesPitch = true;
      element.currentTime = 0;
      Promise.resolve(element.play()).catch(() => recordingFailed(playNo));
      return;
    }
    speak(playNo);
  };

  const speak = (playNo: number) => {
    if (typeof speechSynthesis === "undefined") return fail(missingVoiceNotice(navigator.userAgent));
    speechSynthesis.cancel();
    const voice = chooseVoice(voices.current, lang);
    if (voices.current.length > 0 && !voice) return fail(missingVoiceNotice(navigator.userAgent));
    const utterance = new SpeechSynthesisUtterance(speechText(script));
    if (voice) utterance.voice = voice;
    utterance.lang = lang;
    utterance.rate = current.current.speed;
    utterance.onend = () => playEnded(playNo);
    utterance.onerror = (event) => {
      if (event.error === "interrupted" || event.error === "canceled") playEnded(playNo);
      else if (playNo === current.current.playNo) fail("読み上げに失敗しました。もう一度お試しください。");
    };
    speechSynthesis.speak(utterance);
  };

  const recordingFailed = (playNo = current.current.playNo) => {
    const state = current.current;
    if (!state.active || playNo !== state.playNo || state.readAloud) return;
    state.readAloud = true;
    setReadAloud(true);
    setNotice(READ_ALOUD_INSTEAD);
    if (typeof speechSynthesis !== "undefined") voices.current = speechSynthesis.getVoices();
    speak(playNo);
  };

  const fail = (text: string) => {
    setNotice(text);
    stop();
  };

  const play = () => {
    onPlay?.();
    current.current.cancelRepeat();
    setNotice(current.current.readAloud ? READ_ALOUD_INSTEAD : null);
    current.current.active = true;
    setPlaying(true);
    playOnce();
  };

  const changeSpeed = () => {
    const next = nextSpeed(speed);
    setSpeed(next);
    if (audio.current && !audio.current.paused) audio.current.playbackRate = next;
  };

  // Leaving the screen silences the player, including a repeat still waiting.
  const stopOnLeave = useRef(stop);
  useLayoutEffect(() => {
    stopOnLeave.current = stop;
  });
  useLayoutEffect(() => {
    media.current = { ended: () => playEnded(), failed: () => recordingFailed() };
  });
  useEffect(() => () => stopOnLeave.current(), []);

  return (
    <div data-testid={testId} className="flex flex-col gap-1.5">
      <div className="flex flex-wrap items-center gap-2">
        <Button size="sm" data-testid={`${testId}-play`} onClick={playing ? stop : play}>
          {translate(playing ? "⏸ 停止" : "▶ 再生")}
        </Button>
        <Button
          size="sm"
          variant="outline"
          data-testid={`${testId}-again`}
          title={translate("最初からもう一度")}
          onClick={play}
        >
          {translate("↻ もう一度")}
        </Button>
        <Button
          size="sm"
          variant="outline"
          data-testid={`${testId}-speed`}
          title={translate("再生速度を変える")}
          onClick={changeSpeed}
        >
          {translate("{label}（{speed}×）", { label: translate(speedLabel(speed)), speed })}
        </Button>
        <Button
          size="sm"
          variant={repeat ? "default" : "outline"}
          aria-pressed={repeat}
          data-testid={`${testId}-shadow`}
          title={translate("聞いた後に同じ長さの無音をはさんで繰り返します（復唱・シャドーイング練習）")}
          onClick={() => setRepeat(!repeat)}
        >
          {translate("🔁 シャドーイング{on}", { on: repeat ? " ON" : "" })}
        </Button>
        <span className="text-xs text-muted-foreground">{translate(recorded ? "🎧 AI 音声" : "🔈 読み上げ")}</span>
      </div>
      <span ref={holder} hidden />
      <p data-testid={`${testId}-notice`} role="status" className="text-xs text-destructive">
        {notice ? translate(notice) : null}
      </p>
    </div>
  );
}
