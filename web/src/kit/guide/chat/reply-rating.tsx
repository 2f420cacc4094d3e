import { cn } from "@/kit/cn";
import { useChatText } from "./chat-text";

export type Vote = "up" | "down";

const voteButtons = [
  { vote: "up", glyph: "👍", label: "rateUp" },
  { vote: "down", glyph: "👎", label: "rateDown" },
] as const;

/** Thumbs up or down, once per reply; after a vote both buttons stay disabled. */
export function ReplyRating({ vote, onVote }: { vote: Vote | undefined; onVote: (vote: Vote) => void }) {
  const words = useChatText();
  return (
    <div className="vu-bubble-rate" data-testid="chat-rate">
      {voteButtons.map((button) => (
        <button
          key={button.vote}
          type="button"
          className={cn(vote === button.vote && "on")}
          data-testid={`chat-rate-${button.vote}`}
          aria-label={words(button.label)}
          title={words(button.label)}
          disabled={vote !== undefined}
          onClick={() => onVote(button.vote)}
        >
          {button.glyph}
        </button>
      ))}
      {vote && <span>{words("rated")}</span>}
    </div>
  );
}
