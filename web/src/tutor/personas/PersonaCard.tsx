import { translate } from "@/i18n/translate";
import { GuideCards } from "@/kit";
import { SettingsCard } from "@/kit/settings/settings-card";
import { useAppState } from "@/shell/store/appStore";
import { selectPersona } from "./choosePersona";

/** The settings card where the learner picks the tutor that talks to them. */
export function PersonaCard() {
  const { persona } = useAppState();
  return (
    <SettingsCard title={translate("家庭教師の話し方")} testId="persona-card">
      <p className="vu-muted vu-small">
        {translate(
          "相談・ふりかえり・会話の訂正で話しかけてくれる家庭教師を選べます（学芸の女神ムーサたち）。問題や採点の内容は変わりません。",
        )}
      </p>
      <GuideCards current={persona} onPick={(id) => void selectPersona(id)} profiles />
    </SettingsCard>
  );
}
