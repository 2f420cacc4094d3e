import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { appServices } from "@/app/appServices";
import { ErrorBoundary } from "./ErrorBoundary";

let broken = false;
function Flaky({ thrown }: { thrown: unknown }) {
  if (broken) throw thrown;
  return <p>screen content</p>;
}

const reported: Error[] = [];
const realTelemetry = appServices.telemetry;
beforeEach(() => {
  reported.length = 0;
  appServices.telemetry = {
    captureUncaughtErrors() {},
    startTelemetry: async () => {},
    recordSignal() {},
    reportRenderError: (error) => void reported.push(error as Error),
  };
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  appServices.telemetry = realTelemetry;
});

test("a screen that throws shows the card, is reported, and renders again on retry", () => {
  broken = true;
  render(
    <ErrorBoundary scope="screen" resetKey="goal">
      <Flaky thrown={new Error("bad data")} />
    </ErrorBoundary>,
  );
  expect(screen.getByTestId("error-boundary")).toHaveTextContent("この画面を表示できませんでした");
  expect(screen.getByText("読み込み直す")).toBeEnabled();
  expect(reported.map((error) => error.message)).toContain("bad data");

  broken = false;
  fireEvent.click(screen.getByTestId("error-boundary-retry"));
  expect(screen.getByText("screen content")).toBeInTheDocument();
  expect(screen.queryByTestId("error-boundary")).not.toBeInTheDocument();
});

test("leaving the failing page clears the error", () => {
  broken = true;
  function Pages() {
    const [page, setPage] = useState("goal");
    return (
      <>
        <button onClick={() => setPage("daily")}>daily</button>
        <ErrorBoundary scope="screen" resetKey={page}>
          <Flaky thrown={null} />
        </ErrorBoundary>
      </>
    );
  }
  render(<Pages />);
  expect(screen.getByTestId("error-boundary")).toBeInTheDocument();
  expect(reported[0].message).toBe("unknown render error");
  broken = false;
  fireEvent.click(screen.getByText("daily"));
  expect(screen.getByText("screen content")).toBeInTheDocument();
});

test("the application-wide boundary offers only a reload", () => {
  broken = true;
  render(
    <ErrorBoundary scope="app">
      <Flaky thrown="frame broke" />
    </ErrorBoundary>,
  );
  expect(screen.getByTestId("error-boundary-reload")).toHaveTextContent("読み込み直す");
  expect(screen.queryByTestId("error-boundary-retry")).not.toBeInTheDocument();
  expect(screen.getByTestId("error-boundary")).toHaveTextContent("アプリを読み込み直してください");
});
