// The Claude runner against the fake `claude`: a turn's reply, session and progress, the
// arguments and environment the tool gets, the option checks, each error form, and the
// time limits that stop a stalled tool with its whole process group.

#include "src/claude/claude_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/src/runners/runner_fixture.h"

namespace quill::claude {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ScopedEnv;

// Runs turns through claude_exec against a fake tool steered by FAKE_CLAUDE_* variables, then
// looks at what each turn leaves behind: the returned result or error text, the messages in a
// ProgressLog, and the record file in which the fake notes how it was started. The variables have
// to be set before the turn, and those declared in a loop body belong to one case. A missing
// record file stands for a tool that was not started. The time-limit tests also follow a child pid
// file, to see that the tool's helper ended as well.
class ClaudeRunnerTest : public testing::RunnerTest {
protected:
    // Turns made through this helper share the one progress_ log. A test that needs a log for each
    // case calls claude_exec itself with its own channel.
    std::expected<ClaudeResult, std::string> turn(ClaudeRequest request, TurnLimits limits = {}) {
        return run(claude_exec(std::move(request), progress_.channel(), limits));
    }
    testing::ProgressLog progress_;
    // record_file_ comes from the base class, so it is already constructed when this member reads
    // it.
    ScopedEnv record_{"FAKE_CLAUDE_RECORD", record_file_.string()};
    // Set for every test of the fixture, so that the check for an empty `credentials` list in the
    // first test has something that could leak.
    ScopedEnv key_{"ANTHROPIC_API_KEY", "sk-should-not-reach-the-tool"};
};

TEST_F(ClaudeRunnerTest, TurnAnswersTheResultAndSessionAndStreamsProgressInOrder) {
    ScopedEnv reply("FAKE_CLAUDE_REPLY", "Choose (B): the verb agrees.");
    ScopedEnv session("FAKE_CLAUDE_SESSION", "5f0c-aa");
    ScopedEnv tool("FAKE_CLAUDE_TOOL", "WebSearch");

    auto result = turn({.prompt = "Why B?", .allowed_tools = {}});

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "Choose (B): the verb agrees.");
    EXPECT_EQ(result->session_id, "5f0c-aa");
    // ElementsAre fixes the order as well as the content: the tool's name comes before the text,
    // and the closing stage comes last. The reply has 28 characters and is expected in pieces of
    // 8, 8, 8 and 4.
    EXPECT_THAT(progress_.messages(),
                ElementsAre(R"({"kind":"stage","label":"準備中"})", R"({"kind":"stage","label":"生成中"})",
                            R"({"kind":"tool","name":"WebSearch"})", R"({"kind":"delta","text":"Choose ("})",
                            R"({"kind":"delta","text":"B): the "})", R"({"kind":"delta","text":"verb agr"})",
                            R"({"kind":"delta","text":"ees."})", R"({"kind":"stage","label":"仕上げ中"})"));

    const auto calls = record(record_file_);
    ASSERT_EQ(calls.size(), 1u);
    // With no tools allowed, `--tools` is still passed, followed by an empty string, instead of
    // being left out.
    EXPECT_EQ(calls[0]["argv"], nlohmann::json({"-p", "--output-format", "stream-json", "--verbose",
                                                "--include-partial-messages", "--tools", "", "--strict-mcp-config"}));
    EXPECT_EQ(calls[0]["stdin"], "Why B?");
    EXPECT_EQ(calls[0]["cwd"], root_.root().string());
    // As leader of its own process group the tool can be stopped together with its helpers by one
    // signal to the group, without that signal reaching the test process.
    EXPECT_EQ(calls[0]["pgid_leader"], true);
    EXPECT_EQ(calls[0]["credentials"], nlohmann::json::array());
    EXPECT_EQ(runs_begun_, 1);
    // The run has to be counted out again once the turn is over, otherwise it would seem to be
    // still in progress.
    EXPECT_EQ(runs_in_progress_, 0);
}

TEST_F(ClaudeRunnerTest, ResumeModelEffortAndToolsBecomeArguments) {
    auto result = turn({.prompt = "next",
                        .model = "opus",
                        .effort = "high",
                        .allowed_tools = {"Read", "Grep", "Glob", "WebFetch"},
                        .permission_mode = "",
                        .resume = "0a1b-2c3d",
                        .mcp_config = ""});

    ASSERT_TRUE(result) << result.error();
    // No FAKE_CLAUDE_SESSION is set here, and the id that comes back is the one passed as
    // `resume`.
    EXPECT_EQ(result->session_id, "0a1b-2c3d");
    const auto calls = record(record_file_);
    ASSERT_EQ(calls.size(), 1u);
    // The file tools may read the study record's day files and nothing else, whatever the
    // working folder; the web tools keep their plain names.
    const std::string record = "(/" + (root_.root() / ".quill/audit").string() + "/**)";
    // The root is already absolute, so the slash put before it makes two. A relative root would
    // leave one slash and a different rule, which this stops before the comparison below.
    ASSERT_TRUE(record.starts_with("(//"));
    // `--tools` takes the bare names, while `--allowedTools` repeats them with the folder attached
    // to each file tool. WebFetch reads no files and stays bare in both. The empty permission mode
    // and MCP setting add no arguments.
    EXPECT_EQ(calls[0]["argv"],
              nlohmann::json({"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages",
                              "--model", "opus", "--effort", "high", "--tools", "Read,Grep,Glob,WebFetch",
                              "--allowedTools", "Read" + record + ",Grep" + record + ",Glob" + record + ",WebFetch",
                              "--strict-mcp-config", "--resume", "0a1b-2c3d"}));
}

TEST_F(ClaudeRunnerTest, ATurnWithoutFileToolsRunsInTheFolderAsked) {
    // The folder is made first because the tool is to be started in it; the request names it
    // relative to the data root.
    std::filesystem::create_directories(root_.root() / ".quill" / "learner");
    auto result = turn({.prompt = "next", .cwd = ".quill/learner", .allowed_tools = {"WebFetch"}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(record(record_file_).at(0)["cwd"], (root_.root() / ".quill" / "learner").string());
}

// The tool reads below its working folder without asking, whatever its rules say: a turn
// that may read the study record runs in the record's folder, so a file beside the record
// stays out of reach while the record itself can be read.
TEST_F(ClaudeRunnerTest, ATurnThatMayReadFilesReachesOnlyTheStudyRecord) {
    const auto record_folder = root_.root() / ".quill" / "audit";
    std::filesystem::create_directories(record_folder);
    testing::TempDataRoot::write(record_folder / "2026-03-10.jsonl", "{\"type\":\"study_test_graded\"}\n");
    testing::TempDataRoot::write(root_.root() / "private-note.txt", "not for the tutor");
    testing::TempDataRoot::write(root_.root() / ".quill" / "prefs.json", "{}");

    // turn takes its request by value, so this constant is copied for each call and the same
    // request serves the refused and the allowed reads.
    const ClaudeRequest request{.prompt = "How am I doing?", .allowed_tools = {"Read", "Grep", "Glob"}};
    for (const auto& beside : {root_.root() / "private-note.txt", root_.root() / ".quill" / "prefs.json"}) {
        ScopedEnv read("FAKE_CLAUDE_READ", beside.string());
        auto refused = turn(request);
        ASSERT_TRUE(refused) << refused.error();
        // The refusal is the text of a turn that succeeded, not an error of the turn, so the
        // result itself must hold a value.
        EXPECT_EQ(refused->text, "Permission to read " + beside.string() + " was denied.");
    }
    ScopedEnv read("FAKE_CLAUDE_READ", (record_folder / "2026-03-10.jsonl").string());
    auto allowed = turn(request);
    ASSERT_TRUE(allowed) << allowed.error();
    EXPECT_EQ(allowed->text, "{\"type\":\"study_test_graded\"}\n");
    for (const auto& call : record(record_file_)) {
        // Entries without `cwd` are passed over, since just those that have it say where the tool
        // was started.
        if (call.contains("cwd")) {
            EXPECT_EQ(call["cwd"], record_folder.string());
        }
    }

    // A turn with file tools runs in the record's folder, so naming another one conflicts with
    // that and is refused, even for a folder inside the data root.
    auto with_folder = turn({.prompt = "x", .cwd = ".quill", .allowed_tools = {"Read"}});
    ASSERT_FALSE(with_folder);
    EXPECT_EQ(with_folder.error(), "claude_exec: 記録を読む会話では作業フォルダを指定できません");
}

// Each failed turn as the real tool reports it: a `result` line with `is_error` true and
// exit status 1. The kind leads the text, so the page can tell the learner what to do.
TEST_F(ClaudeRunnerTest, TurnsTheToolReportsAsFailedFailWithTheirKind) {
    struct Case {
        const char* mode;
        const char* failure;
    };
    // Each failure is `claude:`, a kind, and then the tool's own message. In the missing-session
    // case the id in the message is the one this test passes as `resume`.
    const Case cases[] = {
        {"not-logged-in", "claude:auth: Not logged in · Please run /login"},
        {"expired", "claude:auth: Invalid API key · Fix external API key"},
        {"rate-limited",
         "claude:rate_limit: API Error: Request rejected (429) · This request would exceed your rate limit. Try again "
         "later."},
        {"offline", "claude:network: API Error: Can't reach the API server — check your internet or DNS (ENOTFOUND)"},
        {"missing-session", "claude:lost_session: No conversation found with session ID: 0a1b-2c3d"},
        {"error-result", "claude:failed: Overloaded"},
    };
    for (const auto& c : cases) {
        ScopedEnv mode("FAKE_CLAUDE_MODE", c.mode);
        // A log for each case, so the loop below sees the messages of this turn and not those of
        // an earlier one.
        testing::ProgressLog progress;
        auto result = run(claude_exec({.prompt = "hi", .resume = "0a1b-2c3d"}, progress.channel(), {}));
        ASSERT_FALSE(result) << c.mode << ": " << result->text;
        EXPECT_EQ(result.error(), c.failure) << c.mode;
        // The failure text must not have been streamed as if it were a reply, and the closing
        // stage must not have been announced for a turn that failed.
        for (const auto& message : progress.messages()) {
            EXPECT_EQ(message.find("仕上げ中"), std::string::npos) << c.mode;
            EXPECT_EQ(message.find("delta"), std::string::npos) << c.mode;
        }
    }
}

TEST_F(ClaudeRunnerTest, RefusedOptionsFailBeforeAnythingStarts) {
    struct Case {
        ClaudeRequest request;
        std::string error;
    };
    // Tool names are matched with their case, so `read` is refused although `Read` is allowed. A
    // model or session id starting with dashes could be taken for an option on the command line.
    // The id of 129 letters has no forbidden character and is refused for its length alone.
    const std::vector<Case> cases = {
        {{.allowed_tools = {"Read", "Bash"}}, "claude_exec: 使えない道具です: Bash"},
        {{.allowed_tools = {"read"}}, "claude_exec: 使えない道具です: read"},
        {{.permission_mode = "bypassPermissions"}, "claude_exec: 権限モードは指定できません"},
        {{.mcp_config = "{}"}, "claude_exec: MCP 設定は指定できません"},
        {{.model = "--dangerously-skip-permissions"},
         "claude_exec: モデル名が正しくありません: --dangerously-skip-permissions"},
        {{.model = "opus --verbose"}, "claude_exec: モデル名が正しくありません: opus --verbose"},
        {{.effort = "extreme"}, "claude_exec: 推論の強さが正しくありません: extreme"},
        {{.resume = "--continue"}, "claude_exec: 続ける会話の ID が正しくありません"},
        {{.resume = "abc/def"}, "claude_exec: 続ける会話の ID が正しくありません"},
        {{.resume = std::string(129, 'a')}, "claude_exec: 続ける会話の ID が正しくありません"},
        {{.cwd = "../outside"}, "path traversal rejected: ../outside"},
        {{.cwd = "/tmp"}, "absolute path rejected: /tmp"},
    };
    for (const auto& [request, error] : cases) {
        auto result = turn(request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
    }
    // With neither a record nor a progress message, the checks are shown to come before the start
    // of the tool and also before the first stage, which a turn that goes ahead reports.
    EXPECT_FALSE(std::filesystem::exists(record_file_));
    EXPECT_TRUE(progress_.messages().empty());
}

TEST_F(ClaudeRunnerTest, ErrorFormsAndWhatStillSucceeds) {
    struct Case {
        const char* mode;
        // std::nullopt leaves the variable unset, which differs from setting it to an empty
        // string.
        std::optional<std::string> stderr_text;
        std::optional<std::string> exit;
        // Holds the reply text when the turn should succeed and the error text when it should
        // fail; the loop picks its assertions by which of the two is there.
        std::expected<std::string, std::string> outcome;
    };
    // Standard error is trimmed before it is quoted, and when there is none the hint about the
    // sign-in state takes its place. The code reads `Some(3)` for an exit status of 3 and `None`
    // when a signal ended the tool. The garbage case shows that unreadable lines do not spoil the
    // reply.
    const std::vector<Case> cases = {
        {"fail", "  Error: credit balance too low\n", std::nullopt,
         std::unexpected("claude 実行失敗 (code Some(1)): Error: credit balance too low")},
        {"fail", "", "3",
         std::unexpected("claude 実行失敗 (code Some(3)): claude のサインイン状態 (Keychain) を確認してください")},
        {"signal", std::nullopt, std::nullopt,
         std::unexpected("claude 実行失敗 (code None): claude のサインイン状態 (Keychain) を確認してください")},
        // A reply wins over the exit status; a clean exit without a result is an empty reply.
        {"ok", std::nullopt, "1", std::string("Echo: hi")},
        {"no-result", std::nullopt, "0", std::string("")},
        {"garbage", std::nullopt, std::nullopt, std::string("Echo: hi")},
    };
    for (const auto& c : cases) {
        ScopedEnv mode("FAKE_CLAUDE_MODE", c.mode);
        ScopedEnv stderr_text("FAKE_CLAUDE_STDERR", c.stderr_text);
        ScopedEnv exit("FAKE_CLAUDE_EXIT", c.exit);
        auto result = turn({.prompt = "hi"});
        if (c.outcome) {
            ASSERT_TRUE(result) << c.mode << ": " << result.error();
            EXPECT_EQ(result->text, *c.outcome) << c.mode;
        } else {
            ASSERT_FALSE(result) << c.mode;
            EXPECT_EQ(result.error(), c.outcome.error()) << c.mode;
        }
    }
}

TEST_F(ClaudeRunnerTest, RepeatedRetriesShowOneStageAndTheFirstSessionIdHolds) {
    ScopedEnv mode("FAKE_CLAUDE_MODE", "retry");
    ScopedEnv reply("FAKE_CLAUDE_REPLY", "ok");
    auto result = turn({.prompt = "hi"});
    ASSERT_TRUE(result) << result.error();
    // The two-character reply fits in one piece, so a single delta is expected after the single
    // retry stage.
    EXPECT_THAT(progress_.messages(),
                ElementsAre(R"({"kind":"stage","label":"準備中"})", R"({"kind":"stage","label":"生成中"})",
                            R"({"kind":"stage","label":"再試行中"})", R"({"kind":"delta","text":"ok"})",
                            R"({"kind":"stage","label":"仕上げ中"})"));

    // Overrides `mode`, which is still in scope. Locals are destroyed in reverse order, so the two
    // settings of this variable are undone from the inside out.
    ScopedEnv second("FAKE_CLAUDE_MODE", "second-session");
    ScopedEnv session("FAKE_CLAUDE_SESSION", "first-one");
    auto again = turn({.prompt = "hi"});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->session_id, "first-one");
}

TEST_F(ClaudeRunnerTest, WithoutThePrivateCopyNothingOnTheSearchPathIsStarted) {
    installed_ = false;
    // Puts the fake where a search of PATH would find it. The turn must fail all the same, and the
    // absent record shows that the fake was not run.
    ScopedEnv path("PATH", testing::fake_tools.string() + ":" + std::getenv("PATH"));
    auto result = turn({.prompt = "hi"});
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("claude 起動失敗: "));
    EXPECT_FALSE(std::filesystem::exists(record_file_));
}

TEST_F(ClaudeRunnerTest, IdleAndOverallLimitsStopTheWholeProcessGroup) {
    struct Case {
        const char* mode;
        bool overall;  // which limit the case runs into; the other stays out of the way
    };
    const std::vector<Case> cases = {
        // Silence after the first line.
        {"hang-after-init", false},
        // Lines keep coming, but the turn as a whole takes too long.
        {"slow", true},
        // A result arrived, but the tool then stalls: still a time-out.
        {"hang-after-reply", false},
    };
    ScopedEnv child("FAKE_CLAUDE_CHILD_PID_FILE", child_pid_file_.string());
    for (const auto& c : cases) {
        ScopedEnv mode("FAKE_CLAUDE_MODE", c.mode);
        ScopedEnv delay("FAKE_CLAUDE_DELAY_MS", std::string("150"));
        // The slow turn streams for longer than the longest limit tried.
        ScopedEnv reply("FAKE_CLAUDE_REPLY", std::string(c.overall ? 4000 : 200, 'x'));
        // The limit is handed in by with_helper_started instead of being fixed here, because the
        // helper must have written its pid before the limit ends the tool. More than one limit may
        // be tried, so the lambda has to be able to run again.
        auto result = testing::with_helper_started(child_pid_file_, 1s, [&](std::chrono::milliseconds limit) {
            // The limit under test gets the short value and the other gets 600 s, so the time-out
            // can be put down to the one the case is about.
            return turn({.prompt = "hi"}, c.overall ? TurnLimits{.idle = 600s, .overall = limit, .settle = 10s}
                                                    : TurnLimits{.idle = limit, .overall = 600s, .settle = 10s});
        });
        ASSERT_FALSE(result) << c.mode;
        // Both limits give the same message, and in the last case it replaces a reply that had
        // already arrived.
        EXPECT_EQ(result.error(), "claude timeout: AI の応答が途中で止まったので打ち切りました。もう一度試してください")
            << c.mode;
        // The pid read here is the helper's, not the tool's: ending the tool alone would leave it
        // running.
        EXPECT_TRUE(testing::process_ends(testing::read_pid(child_pid_file_))) << c.mode;
    }
    EXPECT_EQ(runs_in_progress_, 0);
}

TEST_F(ClaudeRunnerTest, ATurnWhoseOutputHasEndedDoesNotWaitForeverForTheExit) {
    ScopedEnv child("FAKE_CLAUDE_CHILD_PID_FILE", child_pid_file_.string());
    ScopedEnv mode("FAKE_CLAUDE_MODE", "linger");
    // With the other two limits at 600 s, it is `settle` that cuts the wait short after one
    // second. Unlike a time-out, this keeps the reply and the turn succeeds.
    auto result = turn({.prompt = "hi"}, {.idle = 600s, .overall = 600s, .settle = 1s});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "Echo: hi");
    // The lingering helper has to be gone as well, even though the turn counts as a success.
    EXPECT_TRUE(testing::process_ends(testing::read_pid(child_pid_file_)));
}

}  // namespace
}  // namespace quill::claude
