import { cn } from "@/kit/cn";
import { useGuideText } from "@/kit/guide/guide-text";

export type Vote = "up" | "down";

const voteButtons = [
  { vote: "up", glyph: "👍", label: "rateUp" },
  { vote: "down", glyph: "👎", label: "rateDown" },
] as const;

/** Thumbs up or down, once per reply; after a vote both buttons stay disabled. */
export function ReplyRating({ vote, onVote }: { vote: Vote | undefined; onVote: (vote: Vote) => void }) {
  const text = useGuideText();
  return (
    <div className="vu-guide-rate" data-testid="guide-rate">
      {voteButtons.map((button) => (
        <button
          key={button.vote}
          type="button"
          className={cn(vote === button.vote && "on")}
          data-testid={`guide-rate-${button.vote}`}
          aria-label={text(button.label)}
          title={text(button.label)}
          disabled={vote !== undefined}
          onClick={() => onVote(button.vote)}
        >
          {button.glyph}
        </button>
      ))}
      {vote && <span>{text("rated")}</span>}
    </div>
  );
}
