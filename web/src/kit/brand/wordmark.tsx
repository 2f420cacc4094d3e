import { LogoMark } from "./logo-mark";

export function Wordmark({ fontSize = 16 }: { fontSize?: number }) {
  return (
    <span className="inline-flex items-center" style={{ gap: fontSize / 2 }}>
      <LogoMark size={Math.round(fontSize * 1.5)} />
      <span
        className="font-wordmark font-normal whitespace-nowrap text-primary"
        style={{ fontSize, letterSpacing: ".025em", lineHeight: 1.1 }}
      >
        Quillmere <span className="text-thread-text">Vale</span>
      </span>
    </span>
  );
}
