import { useCallback, useLayoutEffect, useRef, useState } from "react";

/** Within this many pixels of the bottom the view counts as following new content. */
const stickThreshold = 80;

function distanceToBottom(element: HTMLElement): number {
  return element.scrollHeight - element.scrollTop - element.clientHeight;
}

/**
 * Keeps a scrolling view at its bottom while content grows, unless the learner has scrolled up.
 * `changeKey` must change whenever the content grows.
 */
export function useStickToBottom<Element extends HTMLElement = HTMLDivElement>(changeKey: string) {
  const ref = useRef<Element | null>(null);
  const stuck = useRef(true);
  const followed = useRef<Element | null>(null);
  const [below, setBelow] = useState(false);

  const measure = useCallback(() => {
    const element = ref.current;
    if (!element) return;
    stuck.current = distanceToBottom(element) < stickThreshold;
    setBelow(!stuck.current);
  }, []);

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    // A view mounted afresh (a panel opened again) starts at its newest content.
    if (element !== followed.current) {
      followed.current = element;
      stuck.current = true;
    }
    if (stuck.current) element.scrollTop = element.scrollHeight;
    measure();
  }, [changeKey, measure]);

  const jump = useCallback(() => {
    stuck.current = true;
    setBelow(false);
    const element = ref.current;
    element?.scrollTo({ top: element.scrollHeight, behavior: "smooth" });
  }, []);

  return { ref, onScroll: measure, below, jump };
}
