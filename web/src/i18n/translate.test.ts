// @vitest-environment jsdom
import { afterEach } from "vitest";
import { currentLocale, setLocale, type Locale } from "./locale";
import { switchLocale } from "./switchLocale";
import { fillPlaceholders } from "@/kit/text/placeholders";
import { translate } from "./translate";

afterEach(() => setLocale("ja"));

describe("translate", () => {
  it.each<[Locale, string, Record<string, unknown> | undefined, string]>([
    ["ja", "設定", undefined, "設定"],
    ["ko", "設定", undefined, "설정"],
    ["zh-TW", "設定", undefined, "設定"],
    ["ko", "もう一度試す", undefined, "다시 시도"],
    ["ko", " ファイル名: {fileName}", { fileName: "a.json" }, " 파일 이름: a.json"],
    ["zh-TW", " (推奨)", undefined, "（建議）"],
    ["ko", "どの表にもない文です", undefined, "どの表にもない文です"],
    // Source texts that name an object's built-in properties are plain text, not lookups.
    ["ko", "constructor", undefined, "constructor"],
    ["ko", "__proto__", undefined, "__proto__"],
  ])("in %s, %j becomes the table's text", async (locale, text, values, expected) => {
    await switchLocale(locale);
    expect(translate(text, values)).toBe(expected);
  });

  it("sets the root element's lang with the locale", () => {
    setLocale("ko");
    expect(currentLocale()).toBe("ko");
    expect(document.documentElement.lang).toBe("ko");
  });
});

describe("fillPlaceholders", () => {
  it.each<[string, Record<string, unknown> | undefined, string]>([
    ["{count} 件", { count: 0 }, "0 件"],
    ["{count} 件", { count: null }, " 件"],
    ["{count} 件", { count: undefined }, " 件"],
    ["{count} 件 / {total}", { count: 3 }, "3 件 / {total}"],
    ["{名前} さん", { 名前: "花子" }, "{名前} さん"],
    ["{a}{a}", { a: "x" }, "xx"],
    ["{toString}", {}, "{toString}"],
    ["{count} 件", undefined, "{count} 件"],
  ])("%j with %j gives %j", (text, values, expected) => {
    expect(fillPlaceholders(text, values)).toBe(expected);
  });

  it("fills an absent value with empty text through translate too", () => {
    expect(translate("新しい版 {version} があります。", { version: null })).toBe("新しい版  があります。");
  });
});
