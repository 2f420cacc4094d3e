import { createDataFiles } from "./dataFiles";

/** The shared data-file client over the IPC bridge. */
export const dataFiles = createDataFiles((command, args) => {
  const mock = (window as unknown as { __quillBridgeMock?: (c: string, a: unknown) => unknown }).__quillBridgeMock;
  if (!mock) return Promise.reject("bridge not available");
  return Promise.resolve().then(() => mock(command, args));
});
