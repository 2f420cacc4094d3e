import { act, render, screen } from "@testing-library/react";
import { createObservableStore, useObservableStore, type ObservableStore } from "./observableStore";

describe("observable store", () => {
  it("notifies on change only, ignores undefined, and updates from the current value", () => {
    const initial = { count: 1 };
    const store = createObservableStore(initial);
    const listener = vi.fn();
    const stop = store.subscribe(listener);
    expect(listener).toHaveBeenCalledWith(initial);
    store.set(initial);
    store.set(undefined as never);
    expect(listener).toHaveBeenCalledTimes(1);
    store.update((value) => ({ count: value.count + 1 }));
    expect(store.get()).toEqual({ count: 2 });
    expect(listener).toHaveBeenCalledTimes(2);
    stop();
    store.set({ count: 9 });
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it("re-renders a screen on change and follows a swapped store", () => {
    function Count({ store }: { store: ObservableStore<number> }) {
      return <span data-testid="count">{useObservableStore(store)}</span>;
    }
    const first = createObservableStore(1);
    const second = createObservableStore(7);
    const { rerender } = render(<Count store={first} />);
    act(() => first.set(2));
    expect(screen.getByTestId("count")).toHaveTextContent("2");
    rerender(<Count store={second} />);
    expect(screen.getByTestId("count")).toHaveTextContent("7");
    act(() => first.set(3));
    expect(screen.getByTestId("count")).toHaveTextContent("7");
  });
});
