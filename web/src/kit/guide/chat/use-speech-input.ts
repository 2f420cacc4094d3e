import { useCallback, useLayoutEffect, useRef, useState } from "react";

type SpeechResultList = ArrayLike<ArrayLike<{ transcript: string }>>;

/** The part of the web view's speech recogniser the composer uses. */
export type SpeechRecogniser = {
  lang: string;
  interimResults: boolean;
  continuous: boolean;
  onresult: ((event: { results: SpeechResultList }) => void) | null;
  onend: (() => void) | null;
  onerror: (() => void) | null;
  start: () => void;
  stop: () => void;
};

type RecogniserConstructor = new () => SpeechRecogniser;

function recogniserConstructor(): RecogniserConstructor | undefined {
  const speechWindow = window as unknown as {
    SpeechRecognition?: RecogniserConstructor;
    webkitSpeechRecognition?: RecogniserConstructor;
  };
  return speechWindow.SpeechRecognition ?? speechWindow.webkitSpeechRecognition;
}

function transcriptOf(results: SpeechResultList): string {
  return Array.from(results, (result) => result[0]?.transcript ?? "").join("");
}

/** One recognition at a time in `lang`; each recognised, non-blank text goes to `onText`. */
export function useSpeechInput(lang: string, onText: (text: string) => void) {
  const Recogniser = recogniserConstructor();
  const [listening, setListening] = useState(false);
  const current = useRef<SpeechRecogniser | null>(null);
  const latestOnText = useRef(onText);
  useLayoutEffect(() => {
    latestOnText.current = onText;
  });

  const toggle = useCallback(() => {
    if (!Recogniser) return;
    if (current.current) {
      // Listening ends when the recogniser reports its end.
      current.current.stop();
      return;
    }
    try {
      const recogniser = new Recogniser();
      recogniser.lang = lang;
      recogniser.interimResults = false;
      recogniser.continuous = false;
      recogniser.onresult = (event) => {
        const text = transcriptOf(event.results).trim();
        if (text) latestOnText.current(text);
      };
      const finish = () => {
        if (current.current === recogniser) current.current = null;
        setListening(false);
      };
      recogniser.onend = finish;
      recogniser.onerror = finish;
      recogniser.start();
      current.current = recogniser;
      setListening(true);
    } catch {
      current.current = null;
      setListening(false);
    }
  }, [Recogniser, lang]);

  return { supported: Boolean(Recogniser), listening, toggle };
}
