/**
 * Runs `then` once, after the window has painted the document as it stands: after the paint of the
 * next frame, or after `noFrameMs` where no frame comes, as a hidden window draws none.
 */
export function afterFirstPaint(then: () => void, noFrameMs = 200): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    then();
  };
  // A frame's callbacks run just before its paint; a task queued from one runs after it.
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, noFrameMs);
}
