import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { BackupCard } from "./BackupCard";

const backupText = JSON.stringify({
  format: "quillmere-vale-backup",
  version: 1,
  createdAt: "2025-03-04T05:06:07.890Z",
  events: [],
  questions: [
    {
      examId: "toeic-lr",
      part: 5,
      items: [
        {
          id: "own-1",
          part: 5,
          stem: "s",
          choices: [
            { key: "A", text: "a" },
            { key: "B", text: "b" },
          ],
          answer: "A",
        },
      ],
    },
  ],
  files: [],
});

/** The file commands from memory; the pool save and the export fail as the shell's commands fail. */
function installFailingShell() {
  const files = createMemoryBridge();
  const failures = { poolSave: 1 };
  window.__quillBridgeMock = async (command, args) => {
    if (command === "quill_backup_export") throw "ホームフォルダが見つかりません";
    if (command === "quill_pool_load")
      return JSON.stringify({ examId: args.examId, part: args.part, questions: [], usedIds: [] });
    if (command === "quill_pool_save") {
      if (failures.poolSave-- > 0) throw "sqlite tx failed: database is locked";
      return null;
    }
    return files.invoke(command, args);
  };
}

// jsdom's files cannot read themselves as text yet; the web view's can.
function readAsText(this: Blob): Promise<string> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(this);
  });
}

describe("backup card", () => {
  beforeAll(() => {
    Blob.prototype.text ??= readAsText;
  });

  afterEach(() => {
    delete window.__quillBridgeMock;
  });

  it("reports failures in the learner's words and keeps the preview for another try", async () => {
    installFailingShell();
    render(<BackupCard />);

    await userEvent.click(screen.getByTestId("backup-export"));
    expect(await screen.findByTestId("backup-error")).toHaveTextContent(
      "書き出しに失敗しました: ホームフォルダが見つかりません",
    );

    await userEvent.upload(
      screen.getByTestId("backup-file"),
      new File(["{ broken"], "b.json", { type: "application/json" }),
    );
    expect(await screen.findByTestId("backup-error")).toHaveTextContent(
      "バックアップファイルを読み込めませんでした（JSON ではありません）。",
    );

    await userEvent.upload(
      screen.getByTestId("backup-file"),
      new File([backupText], "b.json", { type: "application/json" }),
    );
    expect(await screen.findByTestId("backup-preview")).toHaveTextContent(
      "学習記録 0 件・問題 1 問・学習ファイル 0 件",
    );
    await userEvent.click(screen.getByTestId("backup-restore-confirm"));
    expect(await screen.findByTestId("backup-error")).toHaveTextContent(
      "復元に失敗しました: sqlite tx failed: database is locked",
    );
    expect(screen.getByTestId("backup-preview")).toBeInTheDocument();

    await userEvent.click(screen.getByTestId("backup-restore-confirm"));
    expect(await screen.findByTestId("backup-message")).toHaveTextContent(
      "復元しました（学習記録 0 件・問題 1 問を追加）。",
    );
    expect(screen.queryByTestId("backup-preview")).toBeNull();
  });
});
