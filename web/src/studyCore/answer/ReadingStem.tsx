// A reading question's text as the learner reads it: the passage in its own box with its numbered
// blanks drawn as blanks, then the question.
import { Fragment, type ReactNode } from "react";
import { cn } from "@/kit";
import { splitStem } from "./passages";

const BLANK = /___(\d+)___/g;

function withBlanks(text: string): ReactNode[] {
  return text.split(BLANK).map((piece, index) =>
    index % 2 === 1 ? (
      <span
        key={index}
        data-blank={piece}
        className="mx-1 inline-block min-w-12 border-b-2 border-foreground px-1 text-center font-bold"
      >
        {`(${piece})`}
      </span>
    ) : (
      <Fragment key={index}>{piece}</Fragment>
    ),
  );
}

export function Passage({ stem, testId }: { stem: string; testId?: string }) {
  const { passage } = splitStem(stem);
  if (passage === null) return null;
  return (
    <div
      data-testid={testId}
      className="whitespace-pre-wrap rounded-md border border-border bg-muted px-4 py-3 text-sm leading-relaxed"
    >
      {withBlanks(passage)}
    </div>
  );
}

/** The question itself, led by its number when it has one. */
export function StemQuestion({ stem, number, className }: { stem: string; number?: number; className?: string }) {
  return (
    <p className={cn("whitespace-pre-wrap text-sm", className)}>
      {number !== undefined && <span className="font-bold">{`${number}. `}</span>}
      {withBlanks(splitStem(stem).question)}
    </p>
  );
}

/** The whole stem of one question: its passage, then the question. */
export function ReadingStem({ stem, number }: { stem: string; number?: number }) {
  return (
    <>
      <Passage stem={stem} />
      <StemQuestion stem={stem} number={number} />
    </>
  );
}
