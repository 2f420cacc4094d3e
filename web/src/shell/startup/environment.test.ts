// @vitest-environment jsdom
import { installFakeShell, type NativeSide } from "@/shell/ipc/fake-shell";
import { readAppVersion } from "./appVersion";
import { webServiceBaseUrl, webServiceOrigin } from "./buildSettings";
import { isDesktopRuntime, isDesktopShell } from "./desktop";
import { openLegalPage } from "./outsideLinks";

afterEach(() => {
  delete window.__quillAppVersionMock;
  delete window.__quillBridgeMock;
  vi.restoreAllMocks();
});

test.each([
  [undefined, "https://quillmere-vale.invalid"],
  ["https://learn.example.com/", "https://learn.example.com"],
  ["http://127.0.0.1:8787/", "http://127.0.0.1:8787"],
])("the web service origin %s is %s", (configured, origin) => {
  expect(webServiceOrigin(configured)).toBe(origin);
});

test("a web service outside https is refused unless it is on this machine", () => {
  expect(() => webServiceOrigin("http://learn.example.com")).toThrow(/https/);
  expect(() => webServiceOrigin("http://127.0.0.1.example.com")).toThrow(/https/);
});

describe("in a plain browser", () => {
  test.each(["__quillBridgeMock", "__quillBridgeListen", "__quillClaudeBackendMock", "__quillCodexMock"])(
    "only a test hook such as %s makes it the desktop app",
    (hook) => {
      const hooks = window as unknown as Record<string, unknown>;
      expect(isDesktopRuntime()).toBe(false);
      hooks[hook] = () => null;
      expect(isDesktopRuntime()).toBe(true);
      expect(isDesktopShell()).toBe(false);
      delete hooks[hook];
    },
  );

  test("the version is the development one unless the hook names one", async () => {
    await expect(readAppVersion()).resolves.toBe("0.0.0-dev");
    window.__quillAppVersionMock = "2.0.0-test";
    await expect(readAppVersion()).resolves.toBe("2.0.0-test");
  });

  test("a legal page opens in a new browsing context without an opener", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openLegalPage("privacy");
    expect(open).toHaveBeenCalledWith(`${webServiceBaseUrl}/legal/privacy`, "_blank", "noopener");
  });
});

describe("inside the desktop shell", () => {
  let native: NativeSide = () => ({ ok: true, value: null });
  beforeAll(() => installFakeShell((call) => native(call)));

  test("the shell's version is cut to 20 characters, and a failed query gives 0.0.0", async () => {
    native = ({ cmd }) => ({ ok: true, value: cmd === "plugin:app|version" ? "1.2.3-beta.4+build.56789" : null });
    await expect(readAppVersion()).resolves.toBe("1.2.3-beta.4+build.5");
    native = () => ({ ok: false, error: "no app plug-in" });
    await expect(readAppVersion()).resolves.toBe("0.0.0");
  });

  test("a legal page goes to the shell's opener, whose failure reaches the caller", async () => {
    const calls: unknown[] = [];
    native = (call) => {
      calls.push(call);
      return { ok: true, value: null };
    };
    await openLegalPage("terms");
    expect(calls).toEqual([{ cmd: "plugin:opener|open_url", args: { url: `${webServiceBaseUrl}/legal/terms` } }]);
    native = () => ({ ok: false, error: "opener refused" });
    await expect(openLegalPage("terms")).rejects.toBe("opener refused");
  });
});
