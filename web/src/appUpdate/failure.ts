import { TollanError } from "@/shell/tollan/tollanClient";

/** A failure as the update state keeps it: the code and detail its conversion to a TollanError gives. */
export function toFailure(failure: unknown): { code: string; detail: string } {
  const error = TollanError.from(failure);
  return { code: error.code, detail: error.detail };
}
