import { render, screen } from "@testing-library/react";
import { App } from "./App";

test("mounts the application root", () => {
  render(<App />);
  expect(screen.getByTestId("app-root")).toBeInTheDocument();
});
