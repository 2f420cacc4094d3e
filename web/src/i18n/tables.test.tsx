import { render, screen } from "@testing-library/react";
import { AccountFooter, GuideCards, GuideProvider, KitTextProvider } from "@/kit";
import { kitTextOverrides, localizedKitOverrides } from "./kit-overrides";
import { supportedLocales } from "./locale";
import { readTranslationTable, translationTables } from "./tables";

const placeholdersOf = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();
await Promise.all(supportedLocales.map(readTranslationTable));
const tables = Object.entries(translationTables);

describe("translation tables", () => {
  it("share one key set", () => {
    const [[, ko], [, zhTW]] = tables;
    expect([...ko!.keys()].sort()).toEqual([...zhTW!.keys()].sort());
  });

  it.each(tables)("%s: every value is non-empty and keeps its key's placeholders", (_, table) => {
    const faults = [...table!].filter(
      ([key, value]) => !value || placeholdersOf(key).join() !== placeholdersOf(value).join(),
    );
    expect(faults).toEqual([]);
  });

  it.each(tables)("%s: translates every override text of the kit", (_, table) => {
    const texts = Object.values(kitTextOverrides).flatMap((namespace) => Object.values(namespace));
    expect(texts.filter((text) => !table!.has(text))).toEqual([]);
  });
});

describe("kit overrides per locale", () => {
  it("are built again once the locale's table is in", async () => {
    vi.resetModules();
    const fresh = await import("./kit-overrides");
    const { readTranslationTable } = await import("./tables");
    expect(fresh.localizedKitOverrides.ko.guide.launchTitle).not.toBe("{name}에게 질문하기");
    await readTranslationTable("ko");
    expect(fresh.localizedKitOverrides.ko.guide.launchTitle).toBe("{name}에게 질문하기");
  });

  it("give the kit the application's wording in the learner's language", async () => {
    render(
      <KitTextProvider locale="ko" overrides={localizedKitOverrides}>
        <AccountFooter user={null} fallbackInitial="👤" onOpenSettings={() => {}} onSignOut={() => {}} />
      </KitTextProvider>,
    );
    expect(screen.getByTestId("footer-name")).toHaveTextContent("게스트");
    expect(localizedKitOverrides.ja.shell.settings).toBe("設定");
    expect(localizedKitOverrides["zh-TW"].shell.settings).toBe("設定");
    expect(localizedKitOverrides.ko.guide.launchTitle).toBe("{name}에게 질문하기");
  });

  it.each([
    ["ja", "AI", "案内役なしで、ふつうの AI の話し方で答えます。"],
    ["ko", "AI", "No guide. Answers in the AI's usual voice."],
    ["zh-TW", "AI", "No guide. Answers in the AI's usual voice."],
  ])("in %s, a key without an override falls back to the kit's own text", (locale, name, intro) => {
    render(
      <KitTextProvider locale={locale} overrides={localizedKitOverrides}>
        <GuideProvider choices={["none"]} personaOf={() => null} images={{}}>
          <GuideCards current="none" onPick={() => {}} />
        </GuideProvider>
      </KitTextProvider>,
    );
    expect(screen.getByTestId("guide-option")).toHaveTextContent(name);
    expect(screen.getByTestId("guide-option")).toHaveTextContent(intro);
  });
});
