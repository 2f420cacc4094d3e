import type { KeyboardEvent } from "react";

/** Key code the browser reports while an input method holds the key. */
const imeProcessingKeyCode = 229;

/** Enter sends, except while an input method is composing (Enter then confirms the Japanese text). */
export function isEnterToSend(event: KeyboardEvent | globalThis.KeyboardEvent): boolean {
  const native = "nativeEvent" in event ? event.nativeEvent : event;
  return event.key === "Enter" && !native.isComposing && native.keyCode !== imeProcessingKeyCode;
}
