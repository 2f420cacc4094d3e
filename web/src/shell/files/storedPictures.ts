import { IpcBridge } from "@/shell/ipc/bridge";

/** Reads a stored picture (a path under .quill/images) as a data URL. */
export type ReadStoredPicture = (path: string) => Promise<string>;

/** The shell's picture reader: it reads only inside the images folder of the data root. */
export const readStoredPicture: ReadStoredPicture = async (path) =>
  (await IpcBridge.invoke("read_image_data_url", { path })) as string;
