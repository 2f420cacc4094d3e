import { render, screen } from "@testing-library/react";
import { KitTextProvider, KitTexts, type KitOverrides } from "./kit-text";
import { platformOf, shortcutText } from "./platform";

const useDemoText = KitTexts(
  "demo",
  { hello: "こんにちは {name}", open: "開く（⌘B）", onlyJa: "日本語だけ", blank: "空でない" },
  { hello: "Hello {name}", open: "Open (⌘B)", blank: "not blank" },
);

function Show({ textKey, values }: { textKey: string; values?: Record<string, unknown> }) {
  const text = useDemoText();
  return <span data-testid="shown">{text(textKey, values)}</span>;
}

function shown(props: Parameters<typeof KitTextProvider>[0], textKey: string, values?: Record<string, unknown>) {
  render(
    <KitTextProvider {...props}>
      <Show textKey={textKey} values={values} />
    </KitTextProvider>,
  );
  return screen.getByTestId("shown").textContent;
}

const overrides: KitOverrides = {
  ja: { demo: { hello: "ようこそ {name}", blank: "" } },
  ko: { demo: { hello: "환영합니다 {name}" } },
};

describe("kit text lookup", () => {
  it.each<[string, string, Record<string, unknown> | undefined, string]>([
    ["ja", "hello", { name: "花子" }, "ようこそ 花子"],
    ["ko", "hello", { name: "민지" }, "환영합니다 민지"],
    // No kit table of its own in zh-TW: English is the fallback, then Japanese, then the key.
    ["zh-TW", "hello", { name: "A" }, "Hello A"],
    ["zh-TW", "onlyJa", undefined, "日本語だけ"],
    ["zh-TW", "missingKey", undefined, "missingKey"],
    // An empty override is still an override.
    ["ja", "blank", undefined, ""],
    ["ja", "hello", { other: 1 }, "ようこそ {name}"],
  ])("in %s, %s reads %j", (locale, key, values, expected) => {
    expect(shown({ locale, overrides }, key, values)).toBe(expected);
  });

  it.each([
    ["mac", "開く（⌘B）"],
    ["windows", "開く（Ctrl+B）"],
    ["linux", "開く（Ctrl+B）"],
  ] as const)("writes shortcuts for %s", (platform, expected) => {
    expect(shown({ locale: "ja", platform }, "open")).toBe(expected);
  });
});

describe("platform", () => {
  it.each([
    ["MacIntel", "mac"],
    ["Win32", "windows"],
    ["Linux x86_64", "linux"],
    ["", "linux"],
  ])("platformOf(%j) is %s", (navigatorPlatform, platform) => {
    expect(platformOf(navigatorPlatform)).toBe(platform);
  });

  it("writes ⌘⇧ as Ctrl+Shift+, never Ctrl+ followed by ⇧", () => {
    expect(shortcutText("⌘⇧K と ⌘B", "windows")).toBe("Ctrl+Shift+K と Ctrl+B");
    expect(shortcutText("⌘⇧K", "mac")).toBe("⌘⇧K");
  });
});
