// @vitest-environment jsdom
afterEach(() => {
  delete window.__quillBridgeMock;
  delete window.__quillServiceSettings;
  vi.resetModules();
});

async function freshClient() {
  const { pageSignInClient } = await import("./pageSignInClient");
  return pageSignInClient();
}

test("a plain browser gets the local test client with its fixed user and no token", async () => {
  const client = await freshClient();
  expect(await client?.signInWithGoogle()).toMatchObject({ id: "mock-user", name: "Mock User", provider: "google" });
  expect(await client?.getAccessToken()).toBeNull();
});

test("the desktop application without the backend's settings has no sign-in", async () => {
  window.__quillBridgeMock = () => null;
  expect(await freshClient()).toBeNull();
});

test("with the settings, cancel reaches the shell's listener", async () => {
  const calls: string[] = [];
  window.__quillBridgeMock = (command) => {
    calls.push(command);
    return null;
  };
  window.__quillServiceSettings = { cloudBackendUrl: "http://127.0.0.1:54321", cloudBackendKey: "sb_publishable_x" };
  const client = await freshClient();
  await client?.cancelSignIn();
  expect(calls).toEqual(["quill_oauth_cancel"]);
});
