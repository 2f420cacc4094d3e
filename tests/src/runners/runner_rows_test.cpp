// The runner commands as the page reaches them: through the command table, with the
// page's argument keys and a channel reference in, and a JSON answer or error text out.

#include <gtest/gtest.h>

#include "src/commands.h"
#include "tests/command_answer.h"
#include "tests/src/runners/runner_fixture.h"

namespace quill::app {
namespace {

using shell::Json;
using testing::Answer;
using testing::ScopedEnv;

// Each test goes through handler_, so a command is found by name and its arguments arrive as JSON,
// just as the page sends them.
class RunnerRows : public testing::RunnerTest {
protected:
    Answer call(const std::string& name, Json args) {
        // The callback ignores the channel id, so the ids 3 and 4 used below both lead to the one
        // log in progress_.
        return testing::call_command(handler_, name, std::move(args),
                                     [this](std::uint64_t) { return progress_.channel(); });
    }
    testing::ProgressLog progress_;
    // runtime_ belongs to the base class, which is constructed first, so it is ready when this
    // initializer uses it.
    shell::CommandHandler handler_ = command_handler(runtime_);
};

TEST_F(RunnerRows, AClaudeTurnReadsThePagesKeysAndAnswersTextAndSession) {
    ScopedEnv reply("FAKE_CLAUDE_REPLY", "ok");
    ScopedEnv session("FAKE_CLAUDE_SESSION", "s-1");
    // An empty tool list and a null permission mode are both accepted; only leaving the
    // allowedTools key out, as the second call does, is an error.
    const Answer turn = call("claude_exec", {{"prompt", "hi"},
                                             {"allowedTools", Json::array()},
                                             {"permissionMode", nullptr},
                                             {"onProgress", {{shell::channel_reference_key, 3}}}});
    ASSERT_TRUE(turn.ok) << turn.value;
    EXPECT_EQ(turn.value, Json({{"text", "ok"}, {"sessionId", "s-1"}}));
    EXPECT_FALSE(progress_.messages().empty());

    const Answer without_tools =
        call("claude_exec", {{"prompt", "hi"}, {"onProgress", {{shell::channel_reference_key, 4}}}});
    EXPECT_FALSE(without_tools.ok);
    // The error text has to name the missing key.
    EXPECT_NE(without_tools.value.get<std::string>().find("allowedTools"), std::string::npos);
}

TEST_F(RunnerRows, CancelPictureReadAndToolInfoAnswer) {
    // Cancelling a run id that nobody holds answers null.
    EXPECT_EQ(call("codex_cancel", {{"runId", "nobody"}}).value, nullptr);
    const Answer outside = call("read_image_data_url", {{"path", "../x.png"}});
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.value, "path traversal rejected: ../x.png");
    // With no tool installed, the answer still carries all four keys, each null.
    installed_ = false;
    EXPECT_EQ(call("codex_info", Json::object()).value,
              Json({{"present", false}, {"path", nullptr}, {"version", nullptr}, {"hostPresent", nullptr}}));
    // This folder is not created here, so the usage answer has its four keys with null values.
    ScopedEnv home("CODEX_HOME", (root_.root() / "no-codex-home").string());
    EXPECT_EQ(call("codex_usage", Json::object()).value,
              Json({{"asOf", nullptr}, {"primary", nullptr}, {"secondary", nullptr}, {"credits", nullptr}}));
}

}  // namespace
}  // namespace quill::app
