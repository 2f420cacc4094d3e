import { IpcBridge } from "@/shell/ipc/bridge";
import { createDataFiles } from "./dataFiles";

/** The shared data-file client over the IPC bridge. */
export const dataFiles = createDataFiles((command, args) => IpcBridge.invoke(command, args));
