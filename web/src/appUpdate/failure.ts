import { markText, translate } from "@/i18n/translate";
import { TollanError } from "@/shell/tollan/tollanClient";
import type { UpdateState } from "@/shell/store/appState";

/** A failure as the update state keeps it: the code and detail its conversion to a TollanError gives. */
export function toFailure(failure: unknown): { code: string; detail: string } {
  const error = TollanError.from(failure);
  return { code: error.code, detail: error.detail };
}

// The shell's updater refuses every update in a build that carries no key to check them with.
const NO_UPDATE_KEY = "no update key is built in";

const texts = {
  untrusted: markText("このビルドは自動では更新しません。"),
  check: markText("更新の確認先につながりませんでした。ネットワークを確認して、もう一度お試しください。"),
  install: markText("ダウンロードまたは入れ替えがうまくいきませんでした。もう一度お試しください。"),
  restart: markText("アプリを閉じて、もう一度開いてください。"),
};

/**
 * What the learner reads about a failed update step. The shell's own wording is for the
 * developer and stays in the update state; the screen says what it means for the learner.
 */
export function learnerFailureText(error: NonNullable<UpdateState["error"]>): string {
  if (error.detail.startsWith(NO_UPDATE_KEY)) return translate(texts.untrusted);
  return translate(texts[error.kind]);
}
