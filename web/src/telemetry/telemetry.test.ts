import { expect, test } from "vitest";
import { reportError, reportRenderError, telemetry } from "./telemetry";

test("an uncaught error is reported once per page, whatever numbers its message holds", () => {
  const before = telemetry.pending().length;
  const failure = (row: number) => {
    const error = new Error(`row ${row} has no answer`);
    error.stack = `Error: row ${row} has no answer\n    at grade (vale://localhost/assets/index.js:${row}:9)`;
    return error;
  };
  reportError("js", failure(3), "error");
  reportError("js", failure(47), "error");
  reportRenderError({});
  const added = telemetry.pending().slice(before);
  expect(added.map((signal) => [signal.name, signal.props.message])).toEqual([
    ["error", "Error: row 3 has no answer"],
    ["error", "render error"],
  ]);
  expect(added[0].props.stack).toBe("Error: row 3 has no answer\n    at grade (/assets/index.js:3:9)");
});
