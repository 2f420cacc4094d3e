// Which AI answers and with which model and depth of thought: the main-AI switch and the two pickers.
import { Button, SettingsCard } from "@/kit";
import { markText, translate } from "@/i18n/translate";
import type { ListedModel, Provider } from "@/ai/models";

const claudeModels: Array<{ value: string; name: string; hint: string }> = [
  { value: "fable", name: "Fable", hint: markText("最上位・使える量が少ない") },
  { value: "opus", name: "Opus", hint: markText("高精度") },
  { value: "sonnet", name: "Sonnet", hint: markText("バランス型・既定") },
  { value: "haiku", name: "Haiku", hint: markText("高速・使える量が多い") },
];

export const fullEfforts = ["", "low", "medium", "high", "xhigh", "max"] as const;
export const shortEfforts = ["low", "", "high"] as const;

const effortLabels: Record<string, string> = {
  low: markText("速く"),
  medium: markText("ふつう"),
  high: markText("じっくり"),
  xhigh: markText("とても深く"),
  max: markText("最大"),
};

export interface ModelOptionsProps {
  value: string;
  /** ChatGPT's models, or null where ChatGPT cannot answer. */
  gptModels: readonly ListedModel[] | null;
  defaultLabel?: string;
  withDefault?: boolean;
  describe?: boolean;
}

/** The options of a model select: Claude's models, then ChatGPT's default and listed models. */
export function ModelOptions({
  value,
  gptModels,
  defaultLabel = "",
  withDefault = false,
  describe = false,
}: ModelOptionsProps) {
  const label = (model: (typeof claudeModels)[number]) =>
    describe ? translate("{name}（{hint}）", { name: model.name, hint: translate(model.hint) }) : model.name;
  const isGpt = value.startsWith("gpt:");
  const listed = gptModels?.some((model) => `gpt:${model.slug}` === value) ?? false;
  return (
    <>
      <optgroup label="Claude">
        {withDefault && <option value="">{defaultLabel}</option>}
        {claudeModels.map((model) => (
          <option key={model.value} value={model.value}>
            {label(model)}
          </option>
        ))}
      </optgroup>
      {gptModels === null && isGpt && (
        <option value={value} disabled>
          {translate("ChatGPT はここでは使えません（Claude の既定で答えます）")}
        </option>
      )}
      {gptModels !== null && (
        <optgroup label="ChatGPT">
          <option value="gpt:">{translate("ChatGPTの既定")}</option>
          {gptModels.map((model) => (
            <option key={model.slug} value={`gpt:${model.slug}`}>
              {model.name}
            </option>
          ))}
          {isGpt && value !== "gpt:" && !listed && <option value={value}>{value.slice(4)}</option>}
        </optgroup>
      )}
    </>
  );
}

export function EffortOptions({ steps = shortEfforts }: { steps?: readonly string[] }) {
  const emptyLabel = steps.includes("medium") ? markText("既定 (Claude に任せる)") : markText("思考: 標準");
  return (
    <>
      {steps.map((step) => (
        <option key={step} value={step}>
          {translate(step === "" ? emptyLabel : (effortLabels[step] ?? step))}
        </option>
      ))}
    </>
  );
}

export function MainAiSwitch({ mainAi, onChoose }: { mainAi: Provider | null; onChoose(provider: Provider): void }) {
  const title = translate("主に使う AI");
  return (
    <div data-testid="main-ai" className="flex flex-col gap-1">
      <span>{title}</span>
      <div role="radiogroup" aria-label={title} className="flex gap-2">
        {(["claude", "chatgpt"] as const).map((provider) => (
          <Button
            key={provider}
            role="radio"
            aria-checked={mainAi === provider}
            variant={mainAi === provider ? "default" : "outline"}
            size="sm"
            data-testid={`main-ai-${provider}`}
            onClick={() => onChoose(provider)}
          >
            {provider === "claude" ? "Claude" : "ChatGPT"}
          </Button>
        ))}
      </div>
      <p className="m-0 text-muted-foreground" style={{ fontSize: 12 }}>
        {translate(
          "家庭教師との会話・相談・ふりかえりなど、AI の処理をすべてこちらで動かします。切り替えると、前にその AI で選んでいたモデルに戻ります。",
        )}
      </p>
    </div>
  );
}

interface ModelsCardProps {
  mainAi: Provider | null;
  model: string;
  effort: string | null;
  gptModels: readonly ListedModel[];
  onMainAi(provider: Provider): void;
  onModel(model: string): void;
  onEffort(effort: string | null): void;
}

export function AiModelsCard(props: ModelsCardProps) {
  return (
    <SettingsCard title={translate("使う AI")} testId="ai-models-card">
      <div className="flex flex-col gap-3">
        <MainAiSwitch mainAi={props.mainAi} onChoose={props.onMainAi} />
        <label className="flex flex-col gap-1">
          <span>{translate("モデル")}</span>
          <select
            data-testid="settings-model"
            value={props.model}
            onChange={(event) => props.onModel(event.target.value || "sonnet")}
          >
            <ModelOptions value={props.model} gptModels={props.gptModels} describe />
          </select>
          <span className="text-muted-foreground" style={{ fontSize: 12 }}>
            {translate(
              "家庭教師との会話・目標の相談・カリキュラム・ふりかえりで使います。結果の講評など裏で作るものは、それぞれの AI の速いモデルで作ります。",
            )}
          </span>
        </label>
        <label className="flex flex-col gap-1">
          <span>{translate("思考の深さ (effort)")}</span>
          <select
            data-testid="settings-effort"
            value={props.effort ?? ""}
            onChange={(event) => props.onEffort(event.target.value === "" ? null : event.target.value)}
          >
            <EffortOptions steps={fullEfforts} />
          </select>
        </label>
      </div>
    </SettingsCard>
  );
}
