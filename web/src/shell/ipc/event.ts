// The shell's event subscription; IpcBridge.listen loads this module on first use.
import { shellInternals } from "./internals";

export type UnlistenFn = () => void;

/** Subscribes to `event`; the handler receives each event's payload alone. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  const internals = shellInternals();
  const handlerId = internals.transformCallback((payload) => handler(payload as T));
  let eventId: unknown;
  try {
    eventId = await internals.invoke("plugin:event|listen", { event, handler: handlerId });
  } catch (error) {
    internals.unregisterCallback(handlerId);
    throw error;
  }
  return () => {
    internals.unregisterCallback(handlerId);
    // Deliveries have stopped already; a failed removal on the native side only leaves a
    // listener whose callback is gone.
    internals.invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
  };
}
