import { act, render, renderHook, screen } from "@testing-library/react";
import { afterEach, vi } from "vitest";
import { useElapsedSeconds } from "./use-elapsed-seconds";
import { useExternalState, type ExternalSource } from "./use-external-state";

afterEach(() => vi.useRealTimers());

describe("useElapsedSeconds", () => {
  it("counts whole seconds while active and restarts at 0", () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(({ active }) => useElapsedSeconds(active), {
      initialProps: { active: false },
    });
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    expect(result.current).toBe(0);
    rerender({ active: true });
    act(() => {
      vi.advanceTimersByTime(2500);
    });
    expect(result.current).toBe(2);
    rerender({ active: false });
    expect(result.current).toBe(0);
    rerender({ active: true });
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(result.current).toBe(1);
  });
});

describe("useExternalState", () => {
  it("re-renders when the source brings a new state", () => {
    let state = { count: 0 };
    const listeners = new Set<() => void>();
    const source: ExternalSource<typeof state> = {
      getState: () => state,
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    };
    function Count() {
      return <span data-testid="count">{useExternalState(source).count}</span>;
    }
    const { unmount } = render(<Count />);
    act(() => {
      state = { count: 1 };
      listeners.forEach((listener) => listener());
    });
    expect(screen.getByTestId("count")).toHaveTextContent("1");
    unmount();
    expect(listeners.size).toBe(0);
  });
});
