// The Codex chat runner against the fake `codex`: a turn's reply, thread and progress,
// the arguments of a new and a resumed turn, the option checks, each failure class, and
// the time limits a chat turn shares with Claude's.

#include "src/codex/codex_exec.h"

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/src/runners/runner_fixture.h"

namespace quill::codex {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::ScopedEnv;

// Runs chat turns through codex_exec against a fake tool and checks the reply, how the tool was
// started and how a turn fails. Environment variables held for a scope tell the fake how to
// behave, turn() drives the coroutine to its end on the fixture's runtime, and the fake leaves its
// arguments, standard input and surroundings in a record file. The variables must therefore be set
// before turn(), and exec_call() has something to find only after it. The fixture also puts an API
// key in the environment, so that a test can show it is withheld from the tool.
class CodexExecTest : public testing::RunnerTest {
protected:
    // Blocks the test's thread until the turn is over, so the progress log and the record file can
    // be read straight afterwards without waiting.
    std::expected<CodexExecResult, std::string> turn(CodexRequest request, TurnLimits limits = {}) {
        return run(codex_exec(std::move(request), progress_.channel(), limits));
    }
    // The exec call among the recorded ones (the model list is asked first).
    nlohmann::json exec_call() {
        for (const auto& call : record(record_file_)) {
            if (call["argv"][0] == "exec") return call;
        }
        // Becomes a JSON null, which lets a test tell "exec was never started" from a call with
        // unexpected arguments.
        return nullptr;
    }
    // The channel given to a turn points into this log, and these members go before the base
    // class's runtime does. A turn must therefore have ended before the test does, which turn()
    // ensures by waiting.
    testing::ProgressLog progress_;
    ScopedEnv home_{"CODEX_HOME", (root_.root() / "codex-home").string()};
    ScopedEnv record_{"FAKE_CODEX_RECORD", record_file_.string()};
    ScopedEnv key_{"OPENAI_API_KEY", "sk-should-not-reach-the-tool"};
};

// Builds the settings expected in both a new and a resumed turn. The result is compared as an
// ordered list, so the order here is part of the expectation. The two arguments are pasted in as
// they stand: a text value such as "disabled" must bring its own double quotes, while false goes
// without.
std::vector<std::string> locked_down_config(const char* shell, const char* web) {
    std::vector<std::string> config = {"--ignore-user-config"};
    for (const char* feature :
         {"js_repl", "apps", "plugins", "tool_suggest", "skill_search", "memories", "in_app_browser", "in_app_chat",
          "in_app_local_automation", "multi_agent", "multi_agent_v2", "view_image", "image_generation"}) {
        config.insert(config.end(), {"-c", std::string("features.") + feature + "=false"});
    }
    // One argument sets both shell_tool and unified_exec, so a turn cannot have one of them on and
    // the other off and still match.
    config.insert(config.end(), {"-c", std::string("features.shell_tool=") + shell, "-c",
                                 std::string("features.unified_exec=") + shell, "-c", "skills.bundled.enabled=false",
                                 "-c", "skills.include_instructions=false", "-c", std::string("web_search=") + web,
                                 "-c", "mcp_servers={}"});
    return config;
}

TEST_F(CodexExecTest, TurnAnswersTheReplyOnceAsADeltaWithItsThreadAndRunsLockedDown) {
    ScopedEnv thread("FAKE_CODEX_THREAD", "0199a1b2-c3d4");
    ScopedEnv tools("FAKE_CODEX_TOOLS", "1");
    ScopedEnv reply("FAKE_CODEX_REPLY", "  Part 5 is grammar.  ");

    // The spaces around the configured reply are there to be trimmed: both the result and the
    // single delta must carry the bare sentence.
    auto result = turn({.prompt = "What is part 5?", .model = "gpt-5.2", .effort = "max"});

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "Part 5 is grammar.");
    EXPECT_EQ(result->session_id, "0199a1b2-c3d4");
    EXPECT_THAT(
        progress_.messages(),
        ElementsAre(R"({"kind":"stage","label":"準備中"})", R"({"kind":"stage","label":"生成中"})",
                    R"({"kind":"tool","name":"Read"})", R"({"kind":"tool","name":"WebSearch"})",
                    R"({"kind":"stage","label":"仕上げ中"})", R"({"kind":"delta","text":"Part 5 is grammar."})"));

    const auto call = exec_call();
    ASSERT_FALSE(call.is_null());
    // The whole argument list is compared, not just searched, so an option added to the runner
    // fails this test until it is listed here too.
    auto expected = std::vector<std::string>{"exec", "--json", "--skip-git-repo-check"};
    const auto config = locked_down_config("false", "\"disabled\"");
    expected.insert(expected.end(), config.begin(), config.end());
    // "max" brought down to the highest effort the model offers.
    expected.insert(expected.end(),
                    {"-c", "model_reasoning_effort=\"high\"", "--sandbox", "read-only", "-m", "gpt-5.2", "-"});
    EXPECT_EQ(call["argv"], nlohmann::json(expected));
    // The prompt travels on standard input, announced by the closing "-" argument, and so never
    // shows up in the argument list.
    EXPECT_EQ(call["stdin"], "What is part 5?");
    EXPECT_EQ(call["cwd"], root_.root().string());
    // Leading its own process group is what lets a stalled turn be stopped together with the
    // helpers it started.
    EXPECT_EQ(call["pgid_leader"], true);
    // Empty although the fixture set an API key in the environment before the turn.
    EXPECT_EQ(call["credentials"], nlohmann::json::array());
    // The count goes up when a run begins and down when its token is released, so zero shows that
    // the finished turn kept no token.
    EXPECT_EQ(runs_in_progress_, 0);
}

TEST_F(CodexExecTest, AResumedTurnNamesTheThreadAndTheSandboxAsAnOverride) {
    // No effort is requested, so no model_reasoning_effort setting is expected below. Asking for
    // learner data leaves the shell off, while web turns the search setting from disabled to live.
    auto result = turn({.prompt = "more", .learner_data = true, .web = true, .resume = "0199a1b2-c3d4"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->session_id, "0199a1b2-c3d4");
    auto expected = std::vector<std::string>{"exec", "resume", "--json", "--skip-git-repo-check"};
    const auto config = locked_down_config("false", "\"live\"");
    expected.insert(expected.end(), config.begin(), config.end());
    // Without a requested model the first listed one is used.
    expected.insert(expected.end(), {"-c", "sandbox_mode=\"read-only\"", "-m", "gpt-5.2-codex", "0199a1b2-c3d4", "-"});
    EXPECT_EQ(exec_call()["argv"], nlohmann::json(expected));
}

// The shell stays off for a turn that may look at the record (its read-only sandbox
// would read the whole disk); the newest whole lines of the record come in the prompt,
// never a link's target, a line that is not UTF-8 or anything beyond the size limit.
TEST_F(CodexExecTest, ATurnOnTheLearnersRecordGetsACopyOfItsNewestLinesAndNoShell) {
    // Each event takes a little over 1,060 bytes, so the 80 older ones come to 84,950 bytes. That
    // is more than the 65,536 allowed, which forces the oldest to be left out.
    const auto audit = root_.root() / ".quill" / "audit";
    const auto event = [](int n) {
        return R"({"id":"e)" + std::to_string(n) + R"(","ts":"2026-03-01T10:00:00Z","payload":{"pad":")" +
               std::string(1000, 'x') + "\"}}\n";
    };
    std::string older;
    for (int n = 0; n < 80; ++n) older += event(n);
    testing::TempDataRoot::write(audit / "2026-03-01.jsonl", older);
    // The broken line sits between two good ones, so dropping it must not cost its neighbours.
    testing::TempDataRoot::write(audit / "2026-03-02.jsonl", event(100) + "{\"id\":\"bad\xFF\"}\n" + event(101));
    testing::TempDataRoot::write(root_.root() / "codex-home" / "auth.json", "{\"token\":\"secret\"}\n");
    // The link carries the latest date of the three names. If links were followed, its target
    // would be among the first things copied.
    std::filesystem::create_symlink(root_.root() / "codex-home" / "auth.json", audit / "2026-03-03.jsonl");

    ASSERT_TRUE(turn({.prompt = "How am I doing?", .learner_data = true}));
    const auto call = exec_call();
    const auto argv = call["argv"].get<std::vector<std::string>>();
    EXPECT_THAT(argv, ::testing::Contains("features.shell_tool=false"));
    EXPECT_THAT(argv, ::testing::Not(::testing::Contains("features.shell_tool=true")));

    const auto stdin_text = call["stdin"].get<std::string>();
    EXPECT_TRUE(stdin_text.starts_with("How am I doing?\n\n")) << stdin_text.substr(0, 200);
    // The 300 bytes on top of the limit leave room for the question and the heading, which are not
    // part of the copied record.
    EXPECT_LE(stdin_text.size(), 64u * 1024 + 300);
    // The newest events are chosen first but still appear in time order, with the latest at the
    // very end.
    EXPECT_TRUE(stdin_text.ends_with(event(100) + event(101)));
    EXPECT_EQ(stdin_text.find("bad"), std::string::npos);
    EXPECT_EQ(stdin_text.find("secret"), std::string::npos);
    EXPECT_EQ(stdin_text.find(R"({"id":"e0")"), std::string::npos);  // the oldest lines did not fit
    EXPECT_NE(stdin_text.find(R"({"id":"e79")"), std::string::npos);
    // Only whole lines: every line after the heading is one event.
    const auto excerpt = stdin_text.substr(stdin_text.find(":\n") + 2);
    std::istringstream lines(excerpt);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with(R"({"id":"e)")) << line;
}

TEST_F(CodexExecTest, RefusedOptionsFailBeforeAnythingStarts) {
    struct Case {
        CodexRequest request;
        std::string error;
    };
    // The model and effort cases would otherwise be taken for an option or close the quoted
    // setting they are placed in; "--last" would likewise read as an option instead of a
    // conversation id.
    const std::vector<Case> cases = {
        {{.model = "-c"}, "codex_exec: not a model name: -c"},
        {{.model = "gpt-5\"] x"}, "codex_exec: not a model name: gpt-5\"] x"},
        {{.effort = "high\" -c x=\"y"}, "codex_exec: not a reasoning effort: high\" -c x=\"y"},
        {{.resume = "--last"}, "codex_exec: not a conversation id"},
        {{.resume = "0199 x"}, "codex_exec: not a conversation id"},
        {{.cwd = "../elsewhere"}, "path traversal rejected: ../elsewhere"},
    };
    for (const auto& [request, error] : cases) {
        auto result = turn(request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
    }
    installed_ = false;
    auto missing = turn({.prompt = "hi"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "codex:setup: ChatGPT (Codex) is not installed");
    // Checked after all the cases, so it covers every one of them: not even the question for the
    // model list was put to the tool.
    EXPECT_FALSE(std::filesystem::exists(record_file_));
}

TEST_F(CodexExecTest, FailuresAreClassified) {
    struct Case {
        const char* mode;
        std::optional<std::string> error;
        std::optional<std::string> stderr_text;
        std::optional<std::string> resume;
        std::string expected;
    };
    // The cases show where the detail comes from and how it is shaped. Of three standard error
    // lines, the one with the 401 is picked from between two transport messages. A 300-character
    // error is cut to 200 characters plus an ellipsis.
    const std::vector<Case> cases = {
        {"model-refused", std::nullopt, std::nullopt, std::nullopt,
         "codex:model: The 'gpt-5.2-codex' model is not supported with this ChatGPT account"},
        {"lost-session", std::nullopt, std::nullopt, "0199-gone",
         "codex:lost_session: the conversation to resume was not found"},
        {"stderr-only", std::nullopt, "rmcp::transport: closed\nError: 401 Unauthorized\nrmcp::service: quit\n",
         std::nullopt, "codex:auth: not logged in to ChatGPT (Error: 401 Unauthorized)"},
        {"fail", "You've hit your usage limit. Try again later.", std::nullopt, std::nullopt,
         "codex:rate_limit: usage limit reached (You've hit your usage limit. Try again later.)"},
        {"fail", std::string(300, 'e'), std::nullopt, std::nullopt, "codex:no_reply: " + std::string(200, 'e') + "…"},
        {"stderr-only", std::nullopt, "", std::nullopt, "codex:no_reply: ChatGPT returned no reply"},
        {"fail-silent", std::nullopt, "please log in again\n", std::nullopt,
         "codex:auth: not logged in to ChatGPT (please log in again)"},
    };
    for (const auto& c : cases) {
        ScopedEnv mode("FAKE_CODEX_MODE", c.mode);
        ScopedEnv error("FAKE_CODEX_ERROR", c.error);
        ScopedEnv stderr_text("FAKE_CODEX_STDERR", c.stderr_text);
        ScopedEnv reply("FAKE_CODEX_REPLY", "");
        auto result = turn({.prompt = "hi", .resume = c.resume});
        ASSERT_FALSE(result) << c.mode;
        EXPECT_EQ(result.error(), c.expected) << c.mode;
    }
}

TEST_F(CodexExecTest, AReplyWinsOverAFailureLineAndABlankMessageKeepsTheEarlierOne) {
    ScopedEnv mode("FAKE_CODEX_MODE", "two-messages");
    ScopedEnv reply("FAKE_CODEX_REPLY", "kept");
    // The exit status alone must not turn a received reply into a failure.
    ScopedEnv exit("FAKE_CODEX_EXIT", "1");
    auto result = turn({.prompt = "hi"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "kept");
}

TEST_F(CodexExecTest, AStalledTurnIsStoppedWithItsWholeProcessGroup) {
    struct Case {
        const char* mode;
        bool overall;  // which limit the case runs into; the other stays out of the way
    };
    // Both limits end in the same error text, so the message cannot tell which one struck. Setting
    // the other to 600 seconds makes sure that it is the intended one.
    const std::vector<Case> cases = {{"hang", false}, {"slow", true}};
    ScopedEnv child("FAKE_CODEX_CHILD_PID_FILE", child_pid_file_.string());
    for (const auto& c : cases) {
        ScopedEnv mode("FAKE_CODEX_MODE", c.mode);
        auto result = testing::with_helper_started(child_pid_file_, 1s, [&](std::chrono::milliseconds limit) {
            // Half the limit between lines: the slow turn's five lines outlast it.
            ScopedEnv delay("FAKE_CODEX_DELAY_MS", std::to_string(c.overall ? limit.count() / 2 : 400));
            return turn({.prompt = "hi"}, c.overall ? TurnLimits{.idle = 600s, .overall = limit, .settle = 10s}
                                                    : TurnLimits{.idle = limit, .overall = 600s, .settle = 10s});
        });
        ASSERT_FALSE(result) << c.mode;
        EXPECT_EQ(result.error(), "codex:timeout: ChatGPT stopped answering, so the turn was ended; please try again")
            << c.mode;
        // Looks at the helper the tool started, not at the tool itself: stopping just the direct
        // child would leave this process running.
        EXPECT_TRUE(testing::process_ends(testing::read_pid(child_pid_file_))) << c.mode;
    }
}

}  // namespace
}  // namespace quill::codex
