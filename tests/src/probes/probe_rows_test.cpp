// The probes as the page reaches them: through the command table, answering booleans and
// time texts, with the table's argument errors before any body runs.

#include "probe_fixture.h"
#include "src/commands.h"
#include "tests/command_answer.h"

namespace quill::app {
namespace {

using shell::Json;
using testing::Answer;

// Each test calls a command by name with JSON arguments, through the handler built over this
// fixture's own runtime, and checks the ok flag and the value of the Answer. Fake gh and git
// scripts and a fixed file time keep the expected values constant. Refusals come back as an Answer
// too, with ok false and the message as its value.
class ProbeRows : public quill::testing::ProbeTest {
protected:
    Answer call(const std::string& name, Json args) { return testing::call_command(handler_, name, std::move(args)); }

    // Must stay above handler_, which is initialized from it: members are built in declaration
    // order and destroyed in reverse.
    runtime::Runtime runtime_{1, 1};
    shell::CommandHandler handler_ = command_handler(runtime_);
};

TEST_F(ProbeRows, AnswerBooleansAndTimeTexts) {
    fake_tool("gh", "echo '[{\"number\":3}]'");
    // The one line `2` serves both git probes: it is not blank, and read as a count it is above
    // zero.
    fake_tool("git", "echo 2");
    for (const char* name : {"quill_git_has_uncommitted_changes", "quill_git_has_unpushed_commits"}) {
        const Answer answer = call(name, Json::object());
        EXPECT_TRUE(answer.ok) << name;
        EXPECT_EQ(answer.value, true) << name;
    }
    for (const char* name : {"quill_gh_find_issue_for_task", "quill_gh_find_pr_for_task"}) {
        EXPECT_EQ(call(name, {{"taskId", "T-3"}}).value, true) << name;
        EXPECT_EQ(call(name, {{"taskId", ""}}).value, false) << name;
    }

    // 86400 seconds after the epoch is exactly one day, hence 1970-01-02T00:00:00Z. The second
    // entry is the modification time.
    const timespec times[2] = {{86400, 0}, {86400, 0}};
    ::utimensat(AT_FDCWD, (root() / "package.json").c_str(), times, 0);
    for (const char* name : {"quill_artifact_latest_mtime", "quill_artifact_earliest_mtime"}) {
        EXPECT_EQ(call(name, {{"globs", {"*.json"}}}).value, "1970-01-02T00:00:00Z") << name;
        EXPECT_EQ(call(name, {{"globs", Json::array()}}).value, nullptr) << name;
    }
}

TEST_F(ProbeRows, RefuseAMissingOrIllTypedArgument) {
    const std::pair<const char*, Json> cases[] = {
        {"quill_gh_find_issue_for_task", Json::object()},
        {"quill_gh_find_pr_for_task", {{"taskId", 12}}},
        {"quill_artifact_latest_mtime", Json::object()},
        {"quill_artifact_earliest_mtime", {{"globs", "*.md"}}},
        {"quill_artifact_latest_mtime", {{"globs", {"*.md", 3}}}},
    };
    for (const auto& [name, args] : cases) {
        const Answer answer = call(name, args);
        EXPECT_FALSE(answer.ok) << name << " " << args;
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid argument `")) << answer.value;
    }
}

}  // namespace
}  // namespace quill::app
