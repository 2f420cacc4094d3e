// The file and backup commands as the page reaches them: through the registry's rows,
// with JSON arguments in and a JSON answer (or a rejected error text) out.

#include <gtest/gtest.h>

#include "src/commands.h"
#include "temp_data_root.h"
#include "tests/command_answer.h"
#include "tests/scoped_env.h"

namespace quill::app {
namespace {

using shell::Json;
using testing::Answer;
using testing::TempDataRoot;

class FileCommandRows : public ::testing::Test {
protected:
    Answer call(const std::string& name, Json args) { return testing::call_command(handler_, name, std::move(args)); }

    TempDataRoot data_root_;
    runtime::Runtime runtime_{1, 1};
    shell::CommandHandler handler_ = command_handler(runtime_);
};

TEST_F(FileCommandRows, AnswerWithJsonValuesAndRejectWithTheErrorText) {
    const Json path = ".quill/learner/notes.md";
    EXPECT_EQ(call("quill_fs_write_text", {{"path", path}, {"content", "# 学習\n"}, {"executable", false}}).value,
              nullptr);
    EXPECT_EQ(call("quill_fs_append_text", {{"path", path}, {"content", "- x\n"}}).value, nullptr);
    EXPECT_EQ(call("quill_fs_read_text", {{"path", path}}).value, "# 学習\n- x\n");
    EXPECT_EQ(call("quill_fs_exists", {{"path", path}}).value, true);
    EXPECT_EQ(call("quill_fs_list_dir", {{"path", ".quill/learner"}}).value, Json::array({"notes.md"}));
    EXPECT_EQ(call("quill_fs_copy_file", {{"path", path}, {"target", ".quill/learner/kept.md"}}).value, nullptr);
    EXPECT_EQ(call("quill_fs_read_text_lenient", {{"path", ".quill/learner/kept.md"}}).value, "# 学習\n- x\n");
    EXPECT_EQ(call("quill_fs_read_texts", {{"paths", Json::array({".quill/learner/kept.md", path})}}).value,
              "# 学習\n- x\n\x1e# 学習\n- x\n");

    const Answer missing = call("quill_fs_read_text", {{"path", ".quill/none"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "read failed for .quill/none: No such file or directory (os error 2)");

    const testing::ScopedEnv home("HOME", data_root_.root().string());
    EXPECT_EQ(call("quill_backup_export", {{"fileName", "b.json"}, {"content", "{}"}}).value,
              (data_root_.root() / "Downloads/b.json").string());
    const Answer bad_name = call("quill_backup_export", {{"fileName", "../x.json"}, {"content", "{}"}});
    EXPECT_FALSE(bad_name.ok);
    EXPECT_EQ(bad_name.value, "不正なファイル名です");
}

TEST_F(FileCommandRows, AMissingFlagIsRefusedBeforeAnythingIsWritten) {
    const Answer answer = call("quill_fs_write_text", {{"path", ".quill/x.json"}, {"content", "{}"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.value.get<std::string>().find("executable"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(data_root_.root() / ".quill"));
}

}  // namespace
}  // namespace quill::app
