import { footerUserOf } from "@/account/accountUser";
import { translate } from "@/i18n/translate";
import type { AppState } from "@/shell/store/appState";
import { appStore } from "@/shell/store/appStore";

/**
 * Where the settings are, named as the sidebar's account entry at the bottom left reads: the
 * guest's label, or the signed-in learner's name. The settings sit in the menu it opens.
 */
export function settingsPlace(state: Pick<AppState, "account"> = appStore.get()): string {
  const name = state.account ? footerUserOf(state.account).name : translate("ゲスト");
  return translate("左下の「{name}」→「設定」", { name });
}
