import { render, screen } from "@testing-library/react";
import { MoreActivities } from "./MoreActivities";

const allOpen = Array<boolean>(7).fill(true);

test("an AI block reason shows the gate and locks every step, the reason as each tooltip", () => {
  const navigate = vi.fn();
  render(<MoreActivities unlocked={allOpen} blockReason="理由" onNavigate={navigate} />);
  expect(screen.getByTestId("gen-gate")).toHaveTextContent("⚠ 理由");
  for (let n = 1; n <= 7; n++) {
    const step = screen.getByTestId(`home-step-${n}`);
    expect(step).toHaveAttribute("aria-disabled", "true");
    expect(step).toHaveAttribute("title", "理由");
  }
  screen.getByTestId("home-step-1").click();
  expect(navigate).not.toHaveBeenCalled();
});

test("without a reason there is no gate and unlocked steps open", () => {
  const navigate = vi.fn();
  render(<MoreActivities unlocked={allOpen} onNavigate={navigate} />);
  expect(screen.queryByTestId("gen-gate")).toBeNull();
  screen.getByTestId("home-step-1").click();
  expect(navigate).toHaveBeenCalledWith("diagnostic");
});
