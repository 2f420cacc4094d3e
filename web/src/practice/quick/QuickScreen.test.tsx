import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryPools } from "@/content/pools/testing";
import { forgetStudyRecord, studyRecord } from "@/record/studyRecord";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { QuickScreen } from "./QuickScreen";

const question = (id: string, part: number) => ({
  id,
  stem: `stem ${id}`,
  choices: [
    { key: "A", text: "a" },
    { key: "B", text: "b" },
  ],
  answer: "A",
  part,
});

// Pool commands go to the in-memory pools, file commands to the in-memory files.
function install(pools: ReturnType<typeof createMemoryPools>) {
  const files = createMemoryBridge();
  const target = window as unknown as { __quillBridgeMock?: unknown };
  target.__quillBridgeMock = (command: string, args: Record<string, unknown>) =>
    command.startsWith("quill_pool_") ? pools.invoke(command, args) : files.invoke(command, args);
  return () => delete target.__quillBridgeMock;
}

let remove = () => true;
afterEach(() => {
  remove();
  forgetStudyRecord();
  vi.restoreAllMocks();
});

describe("quick practice", () => {
  it("takes parts 5, 6 and 7 in turn, moving on past a part that has nothing", async () => {
    const pools = createMemoryPools();
    pools.store(question("five", 5), false, 5);
    pools.store(question("seven", 7), false, 7);
    forgetStudyRecord();
    remove = install(pools);
    render(<QuickScreen />);

    expect(await screen.findByTestId("quick-part")).toHaveTextContent("Part 5");
    fireEvent.click(screen.getByTestId("quick-choice-five-B"));
    fireEvent.click(screen.getByTestId("quick-grade"));
    expect(await screen.findByTestId("quick-result")).toHaveTextContent("惜しい… 解説を確認しよう");
    expect(screen.getByTestId("quick-done")).toHaveTextContent("1");

    fireEvent.click(screen.getByTestId("quick-next"));
    expect(await screen.findByTestId("quick-error")).toHaveTextContent("ダウンロードした問題を取り込んでいます");
    fireEvent.click(screen.getByTestId("quick-retry"));
    expect(await screen.findByTestId("quick-part")).toHaveTextContent("Part 7");

    await waitFor(async () =>
      expect((await studyRecord().readAll()).map((event) => event.type)).toEqual([
        "study_test_generated",
        "study_answers_recorded",
        "study_test_graded",
        "review_item_recorded",
        "study_test_generated",
      ]),
    );
    const events = await studyRecord().readAll();
    expect(
      events.filter((event) => event.type === "study_test_generated").map((event) => event.payload.sprintId),
    ).toEqual(["q-5", "q-7"]);
  });

  it("says so when the part's pool could not be read", async () => {
    const pools = createMemoryPools();
    pools.failing.load = 2;
    remove = install(pools);
    render(<QuickScreen />);
    await waitFor(() =>
      expect(screen.getByTestId("quick-error")).toHaveTextContent("問題プールを読み込めませんでした"),
    );
  });

  it("stays usable when a draw cannot be saved: the next try draws the next part", async () => {
    const pools = createMemoryPools();
    pools.store(question("five", 5), false, 5);
    pools.store(question("six", 6), false, 6);
    pools.failing.save = 1;
    remove = install(pools);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    render(<QuickScreen />);
    expect(await screen.findByTestId("quick-error")).toHaveTextContent("ドリルの準備に失敗しました");
    fireEvent.click(screen.getByTestId("quick-retry"));
    expect(await screen.findByTestId("quick-part")).toHaveTextContent("Part 6");
  });

  it("asks every blank of a part 6 passage together, drawn as blanks, and does not bring it back blank by blank", async () => {
    const pools = createMemoryPools();
    const passage = "Dear staff,\nThe kitchen ___1___ next week. ___2___, use the third floor.";
    for (const blank of [1, 2]) {
      pools.store(
        { ...question(`p${blank}`, 6), stem: `${passage}\n---\nChoose the best option for blank ___${blank}___.` },
        false,
        6,
      );
    }
    pools.store(question("later", 6), false, 6);
    pools.store(question("five", 5), false, 5);
    remove = install(pools);
    render(<QuickScreen />);
    fireEvent.click(await screen.findByTestId("quick-choice-five-A"));
    fireEvent.click(screen.getByTestId("quick-grade"));
    fireEvent.click(await screen.findByTestId("quick-next"));

    const card = await screen.findByTestId("quick-card");
    await waitFor(() => expect(card).toHaveTextContent("Part 6"));
    expect(card.textContent).not.toMatch(/---|___/);
    expect(card.querySelectorAll("[data-blank]")).toHaveLength(4);
    fireEvent.click(screen.getByTestId("quick-choice-p1-A"));
    fireEvent.click(screen.getByTestId("quick-choice-p2-B"));
    fireEvent.click(screen.getByTestId("quick-grade"));
    expect(await screen.findByTestId("quick-result")).toHaveTextContent("1/2 正解");
    expect(screen.getByTestId("quick-done")).toHaveTextContent("3");

    const drawn = (await pools.invoke("quill_pool_load", { examId: "toeic-lr", part: 6 })) as string;
    expect(JSON.parse(drawn).usedIds).toEqual(["p1", "p2"]);
  });
});
