// The file and backup commands as the page reaches them: through the registry's rows,
// with JSON arguments in and a JSON answer (or a rejected error text) out.

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "src/commands.h"
#include "temp_data_root.h"
#include "tests/command_answer.h"
#include "tests/scoped_env.h"

namespace quill::app {
namespace {

using shell::Json;
using testing::Answer;
using testing::TempDataRoot;

// Members are built in the order declared: the handler takes the runtime, so it must come after
// it. The data root comes first and is therefore removed last, once the handler and the runtime
// are gone.
class FileCommandRows : public ::testing::Test {
protected:
    // The value of the answer is the command's result when it succeeded and the error text when it
    // was rejected.
    Answer call(const std::string& name, Json args) { return testing::call_command(handler_, name, std::move(args)); }

    TempDataRoot data_root_;
    runtime::Runtime runtime_{1, 1};
    shell::CommandHandler handler_ = command_handler(runtime_);
};

TEST_F(FileCommandRows, AnswerWithJsonValuesAndRejectWithTheErrorText) {
    // The calls below build on one another: the append extends the written file, and the copy
    // supplies the second file for the later reads.
    const Json path = ".quill/learner/notes.md";
    EXPECT_EQ(call("quill_fs_write_text", {{"path", path}, {"content", "# 学習\n"}, {"executable", false}}).value,
              nullptr);
    EXPECT_EQ(call("quill_fs_append_text", {{"path", path}, {"content", "- x\n"}}).value, nullptr);
    EXPECT_EQ(call("quill_fs_read_text", {{"path", path}}).value, "# 学習\n- x\n");
    EXPECT_EQ(call("quill_fs_exists", {{"path", path}}).value, true);
    // Listed before the copy is made, so one name is expected.
    EXPECT_EQ(call("quill_fs_list_dir", {{"path", ".quill/learner"}}).value, Json::array({"notes.md"}));
    EXPECT_EQ(call("quill_fs_copy_file", {{"path", path}, {"target", ".quill/learner/kept.md"}}).value, nullptr);
    EXPECT_EQ(call("quill_fs_read_text_lenient", {{"path", ".quill/learner/kept.md"}}).value, "# 学習\n- x\n");
    // The texts come back as one string with the byte \x1e between them and none at the end.
    EXPECT_EQ(call("quill_fs_read_texts", {{"paths", Json::array({".quill/learner/kept.md", path})}}).value,
              "# 学習\n- x\n\x1e# 学習\n- x\n");

    const Answer missing = call("quill_fs_read_text", {{"path", ".quill/none"}});
    EXPECT_FALSE(missing.ok);
    // The error names the path as the page gave it, not the full path on disk.
    EXPECT_EQ(missing.value, "read failed for .quill/none: No such file or directory (os error 2)");

    // Sends the export into the temporary folder; without it the file would land in the real home
    // folder.
    const testing::ScopedEnv home("HOME", data_root_.root().string());
    const std::string backup = "quillmere-vale-backup-20250304-0506.json";
    EXPECT_EQ(call("quill_backup_export", {{"fileName", backup}, {"content", "{}"}}).value,
              (data_root_.root() / "Downloads" / backup).string());
    // The home folder is known here, so the name itself is what gets refused.
    const Answer bad_name = call("quill_backup_export", {{"fileName", "../x.json"}, {"content", "{}"}});
    EXPECT_FALSE(bad_name.ok);
    EXPECT_EQ(bad_name.value, "不正なファイル名です");
}

// File work is answered off the handler's thread, yet in the order the calls came: a read
// sent right after a write, without waiting for its answer, finds what was written.
TEST_F(FileCommandRows, AnswerOffTheHandlersThreadInTheOrderTheCallsCame) {
    // Keeps the pending answers, so that all twenty appends are sent before one of them is waited
    // for.
    std::vector<std::future<testing::Answer>> answers;
    for (int i = 0; i < 20; ++i) {
        const std::string line = std::to_string(i) + "\n";
        answers.push_back(testing::start_command(handler_, "quill_fs_append_text",
                                                 {{"path", ".quill/record.jsonl"}, {"content", line}}));
    }
    // Sent while appends may still be waiting. If it overtook one, that line would be missing from
    // the text; if two appends changed places, the numbers would be out of order.
    auto read = testing::start_command(handler_, "quill_fs_read_text", {{"path", ".quill/record.jsonl"}});
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(read.get().value, expected);
    // Taken after the read has been compared, so waiting for the appends cannot help it to pass.
    for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
}

TEST_F(FileCommandRows, AMissingFlagIsRefusedBeforeAnythingIsWritten) {
    // Leaves out "executable", which the full call in the first test passes as false.
    const Answer answer = call("quill_fs_write_text", {{"path", ".quill/x.json"}, {"content", "{}"}});
    EXPECT_FALSE(answer.ok);
    // The error has to name the missing argument, so the caller can tell which one it was.
    EXPECT_NE(answer.value.get<std::string>().find("executable"), std::string::npos);
    // Not even the parent folder appears, so the arguments are checked before the disk is touched.
    EXPECT_FALSE(std::filesystem::exists(data_root_.root() / ".quill"));
}

}  // namespace
}  // namespace quill::app
