/*
 * Runs chats and status checks against a fake Claude CLI that is steered by environment variables,
 * and tests the pure steps between request and answer on their own. A request becomes a command
 * line, each output line becomes a list of items, and `finish` turns the collected state into a
 * result or an error. The chat fixture gathers the events sent on the way, while the fake records
 * how it was started. Variables therefore have to be set before a chat begins and must stay in
 * scope until it ends.
 */
#include "tollan/run/claude_cli.h"

#include "tests/tollan/run/tool_fixture.h"

namespace quill::tollan::run::claude_cli {
namespace {

using namespace testing;
using Json = nlohmann::json;
using Args = std::vector<std::string>;

ChatRequest prompt_only(std::string prompt) {
    ChatRequest request;
    request.prompt = std::move(prompt);
    return request;
}

// The run table and the event list live as long as one test. A second chat in the same test
// therefore sees the ids of running jobs, and events of several chats pile up in one list.
class ClaudeChat : public JobTest {
protected:
    // Blocks until the chat has ended. Tests that must act during a run use `start` instead.
    std::expected<ChatResult, AiError> chat_now(ChatRequest request, ChatLimits limits = {}) {
        return run(chat(std::move(request), workdir_, runs_, events_.sink(), limits));
    }

    AiRuns runs_;
    Events events_;
    // Names the file in which the fake CLI notes each start. `record()` reads it back, and a
    // missing file means that no CLI was started.
    ScopedEnv record_{"FAKE_CLAUDE_RECORD", record_file_.string()};
};

// Follows one good run from the prompt to the recorded process. The tool's input is an absolute
// path, but the answer gives it relative to the working folder.
TEST_F(ClaudeChat, AReplyStreamsItsProgressAndAnswersTextSessionAndToolUses) {
    ScopedEnv reply("FAKE_CLAUDE_REPLY", "Part 5 is grammar.");
    ScopedEnv session("FAKE_CLAUDE_SESSION", "sess-1");
    ScopedEnv tool("FAKE_CLAUDE_TOOL", "Read");
    ScopedEnv input("FAKE_CLAUDE_TOOL_INPUT", (workdir_ / "notes" / "a.txt").string());

    const auto result = chat_now(prompt_only("what is part 5?"));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(chat_result_json(*result).dump(),
              R"({"sessionId":"sess-1","text":"Part 5 is grammar.","used":[{"detail":"notes/a.txt","tool":"Read"}]})");
    // The 18 characters of the reply come in pieces of 8, 8 and 2, and the test keeps these
    // borders, so deltas are passed on as they arrive and not joined. The tool event carries just
    // the name, the file is in the answer.
    EXPECT_EQ(events_.texts(),
              (std::vector<std::string>{
                  R"({"kind":"stage","stage":"generating"})",
                  R"({"kind":"tool","name":"Read"})",
                  R"({"kind":"delta","text":"Part 5 i"})",
                  R"({"kind":"delta","text":"s gramma"})",
                  R"({"kind":"delta","text":"r."})",
                  R"({"cacheReadTokens":5,"cacheWriteTokens":6,"inputTokens":12,"kind":"usage","outputTokens":34})",
              }));

    const auto calls = record();
    ASSERT_EQ(calls.size(), 1u);
    // The one addition to the bare print mode: no MCP server of the user's own setup.
    EXPECT_EQ(calls[0]["argv"], Json(Args{"-p", "--output-format", "stream-json", "--verbose",
                                          "--include-partial-messages", "--strict-mcp-config"}));
    // The prompt travels over standard input and does not appear among the arguments. The CLI
    // leads its own process group, which lets a stop reach the processes it has started as well.
    EXPECT_EQ(calls[0]["cwd"], workdir_.string());
    EXPECT_EQ(calls[0]["stdin"], "what is part 5?");
    EXPECT_EQ(calls[0]["maxThinkingTokens"], nullptr);
    EXPECT_EQ(calls[0]["pgid_leader"], true);
    EXPECT_EQ(calls[0]["credentials"], Json::array());
}

// Here the final result is empty, so the text is put together from the deltas.
TEST_F(ClaudeChat, ThinkingOffReachesTheCliAndDeltasStandInForAnEmptyResult) {
    ScopedEnv mode("FAKE_CLAUDE_MODE", "empty-result");
    ScopedEnv reply("FAKE_CLAUDE_REPLY", "pieced together");
    // The key is set in the test's own environment, and the empty `credentials` list below shows
    // that it did not reach the CLI.
    ScopedEnv key("ANTHROPIC_API_KEY", "sk-never-passed-on");
    auto request = prompt_only("hi");
    request.thinking = false;
    request.effort = "high";
    request.model = "opus";

    const auto result = chat_now(request);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->text, "pieced together");
    const auto calls = record();
    ASSERT_EQ(calls.size(), 1u);
    // Switching thinking off is passed on as a limit of 0 tokens. It also cancels the effort:
    // `high` was asked for, yet the arguments hold no `--effort`.
    EXPECT_EQ(calls[0]["maxThinkingTokens"], "0");
    EXPECT_EQ(calls[0]["credentials"], Json::array());
    EXPECT_EQ(calls[0]["argv"], Json(Args{"-p", "--output-format", "stream-json", "--verbose",
                                          "--include-partial-messages", "--model", "opus", "--strict-mcp-config"}));
}

// Each case sets up one way for the CLI to fail and names the error expected for it. Text from
// standard error is trimmed and becomes the detail, `  boom\n` gives `boom`. With nothing to
// report, or after a signal, the plain `claude_exited` remains.
TEST_F(ClaudeChat, FailuresOfTheCliAreClassified) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        AiError expected;
    };
    const std::vector<Case> cases{
        {{{"FAKE_CLAUDE_MODE", "fail"}, {"FAKE_CLAUDE_STDERR", "  boom\n"}},
         AiError::with_detail(AiCode::claude_failed, "boom")},
        {{{"FAKE_CLAUDE_MODE", "fail"}, {"FAKE_CLAUDE_STDERR", ""}}, AiError::of(AiCode::claude_exited)},
        {{{"FAKE_CLAUDE_MODE", "signal"}}, AiError::of(AiCode::claude_exited)},
        {{{"FAKE_CLAUDE_MODE", "not-logged-in"}}, AiError::of(AiCode::claude_logged_out)},
        {{{"FAKE_CLAUDE_MODE", "expired"}}, AiError::of(AiCode::claude_login_expired)},
        {{{"FAKE_CLAUDE_MODE", "error-result"}, {"FAKE_CLAUDE_ERROR", "Overloaded"}},
         AiError::with_detail(AiCode::claude_failed, "Overloaded")},
        {{{"FAKE_CLAUDE_MODE", "rate-limited"}},
         AiError::with_detail(
             AiCode::claude_usage_limit,
             "API Error: Request rejected (429) · This request would exceed your rate limit. Try again later.")},
        {{{"FAKE_CLAUDE_MODE", "offline"}},
         AiError::with_detail(AiCode::claude_failed,
                              "API Error: Can't reach the API server — check your internet or DNS (ENOTFOUND)")},
    };
    for (const auto& c : cases) {
        // The variables are restored at the end of each round, so the settings of one case cannot
        // leak into the next.
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));
        const auto result = chat_now(prompt_only("hi"));
        ASSERT_FALSE(result) << c.env.front().second;
        EXPECT_EQ(result.error(), c.expected) << result.error().text();
    }

    // A rejected rate limit is reported as it came, before the failure.
    const auto texts = events_.texts();
    // The list holds the events of all the cases above, so the event is searched for and not
    // compared by position.
    EXPECT_NE(std::ranges::find(texts, R"({"kind":"rate_limit","resetsAt":1767225600,"status":"rejected",)"
                                       R"("utilization":1.0,"window":"five_hour"})"),
              texts.end());
}

// These requests fail while being checked, before a process exists. The order of the checks is not
// tested, since each request has a single fault.
TEST_F(ClaudeChat, RequestsRefusedBeforeAnythingStarts) {
    struct Case {
        const char* what;
        ChatRequest request;
        AiError expected;
    };
    // A relayed request has to say which tools it wants. Switching them off counts as saying so:
    // `tools = false` with `relay` is accepted in the command line test below.
    auto relayed = prompt_only("x");
    relayed.relay = true;
    auto unsafe_resume = prompt_only("x");
    unsafe_resume.resume = "abc/def";
    // Passed on as it is, a model name with leading dashes could be read by the CLI as an option
    // of its own.
    auto option_model = prompt_only("x");
    option_model.model = "--dangerously-skip-permissions";
    const std::vector<Case> cases{
        {"relay", relayed, AiError::unexpected("a relayed request must name its tools")},
        {"resume", unsafe_resume, AiError::unexpected("the conversation id is not one a CLI gave")},
        {"model", option_model, AiError::unexpected("the model name is not one the AI offers")},
    };
    for (const auto& c : cases) {
        const auto result = chat_now(c.request);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.expected) << c.what;
    }
    {
        Uninstalled away("claude-code");
        const auto result = chat_now(prompt_only("x"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), AiError::of(AiCode::claude_not_found));
    }
    // No record file means that the CLI was not started for any of the four requests, and the
    // empty event list means that not even the `generating` stage was announced.
    EXPECT_FALSE(fs::exists(record_file_));
    EXPECT_TRUE(events_.texts().empty());
}

// A conversation that the CLI no longer has is not an error. The chat succeeds with an empty text
// and `resumeFailed`, which a caller has to check before it shows the text.
TEST_F(ClaudeChat, AMissingConversationAnswersResumeFailed) {
    ScopedEnv mode("FAKE_CLAUDE_MODE", "missing-session");
    auto request = prompt_only("again");
    request.resume = "gone-1";
    const auto result = chat_now(request);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(chat_result_json(*result).dump(), R"({"resumeFailed":true,"text":""})");
    // The five fixed arguments take up indexes 0 to 4, so `--resume` is the first one added for
    // this request.
    EXPECT_EQ(record().at(0)["argv"][5], "--resume");
}

// Takes one run id through its whole life: taken by a running job, refused to a second one,
// stopped, and then used again.
TEST_F(ClaudeChat, AStopEndsTheWholeProcessGroupAndFreesTheRunId) {
    ScopedEnv mode("FAKE_CLAUDE_MODE", "hang-after-init");
    ScopedEnv helper("FAKE_CLAUDE_CHILD_PID_FILE", child_pid_file_.string());
    auto request = prompt_only("long");
    request.run_id = "job-7";
    // The run has to go on in the background so that the test can use the same id and the same run
    // table meanwhile.
    auto running = start(chat(request, workdir_, runs_, events_.sink()));
    const pid_t grandchild = read_pid(child_pid_file_);
    ASSERT_GT(grandchild, 0);

    // The id names the running job: a second job under it is refused and stops nothing.
    const auto second = chat_now(request);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), AiError::of(AiCode::run_id_invalid));
    // Jobs without an id are never refused and never stopped by a stop of the empty id.
    runs_.cancel("");

    runs_.cancel("job-7");
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
    const auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AiError::of(AiCode::stopped));
    // The fake's child is checked as well as the job's answer, because ending just the CLI itself
    // would leave the child running.
    EXPECT_TRUE(eventually([&] { return ended(grandchild); }));

    // Once it has ended the id is free again.
    ScopedEnv done("FAKE_CLAUDE_MODE", "ok");
    // These two override the settings from the top of the test, and being declared later they are
    // undone first. The last run thus ends by itself and gets no pid file to write.
    ScopedEnv no_helper("FAKE_CLAUDE_CHILD_PID_FILE", std::nullopt);
    EXPECT_TRUE(chat_now(request));
}

// Each half sets one limit low and the other far out of reach, 5 against 600 seconds and then 3
// against 60, so the error text shows which of them fired.
TEST_F(ClaudeChat, AStalledRunIsStoppedAtEitherLimit) {
    ScopedEnv helper("FAKE_CLAUDE_CHILD_PID_FILE", child_pid_file_.string());
    {
        ScopedEnv mode("FAKE_CLAUDE_MODE", "hang-after-init");
        const auto result = chat_now(prompt_only("x"), {.idle = 5s, .overall = 600s, .settle = 10s});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  AiError::with_detail(AiCode::claude_failed, "no output for 5 seconds: the run was stopped"));
        // A machine slow enough to pass the limit before the helper started has none to check.
        if (fs::exists(child_pid_file_)) {
            EXPECT_TRUE(eventually([&] { return ended(read_pid(child_pid_file_)); }));
        }
    }
    // Without this, the second half could find the pid of the first run's child and pass without
    // having checked its own.
    fs::remove(child_pid_file_);
    {
        // Output keeps coming, so only the limit in all ends it.
        ScopedEnv mode("FAKE_CLAUDE_MODE", "slow");
        ScopedEnv delay("FAKE_CLAUDE_DELAY_MS", "300");
        // The first test shows pieces of eight characters, so a reply of 400 is about 50 of them:
        // a long run of output instead of one burst.
        ScopedEnv reply("FAKE_CLAUDE_REPLY", std::string(400, 'a'));
        const auto result = chat_now(prompt_only("x"), {.idle = 60s, .overall = 3s, .settle = 10s});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), AiError::with_detail(AiCode::claude_failed,
                                                       "the run passed its limit of 3 seconds in all and was stopped"));
        if (fs::exists(child_pid_file_)) {
            EXPECT_TRUE(eventually([&] { return ended(read_pid(child_pid_file_)); }));
        }
    }
}

// Each case changes one bare request and lists the arguments expected after the five fixed ones,
// in their exact order. The prompt `p` appears in none of them.
TEST(ClaudeArgs, TheRequestBecomesTheCommandLine) {
    const Args base = {"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages"};
    const auto with = [&](Args tail) {
        Args all = base;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* what;
        std::function<void(ChatRequest&)> set;
        Args expected;
    };
    // Values without meaning are dropped: an empty resume or model, blank instructions, an unknown
    // effort. Blank instructions also leave no separator behind, so `B` stands alone and not after
    // two line breaks. Tools off is written as `--tools` with an empty value, which is not the
    // same as leaving the option out. Web tools appear twice, joined by commas in `--tools` and by
    // spaces in `--allowedTools`.
    const std::vector<Case> cases{
        {"tools off", [](ChatRequest& r) { r.tools = false; }, with({"--tools", "", "--strict-mcp-config"})},
        {"empty resume and model", [](ChatRequest& r) { r.resume = "", r.model = ""; }, with({"--strict-mcp-config"})},
        {"system prompt", [](ChatRequest& r) { r.instructions = "A", r.append_system_prompt = "B"; },
         with({"--append-system-prompt", "A\n\nB", "--strict-mcp-config"})},
        {"blank instructions", [](ChatRequest& r) { r.instructions = " \n", r.append_system_prompt = "B"; },
         with({"--append-system-prompt", "B", "--strict-mcp-config"})},
        {"effort", [](ChatRequest& r) { r.effort = "max"; }, with({"--strict-mcp-config", "--effort", "max"})},
        {"unknown effort", [](ChatRequest& r) { r.effort = "extreme"; }, with({"--strict-mcp-config"})},
        {"no thinking", [](ChatRequest& r) { r.effort = "high", r.thinking = false; }, with({"--strict-mcp-config"})},
        {"web", [](ChatRequest& r) { r.toolset = "web", r.resume = "s_1-a"; },
         with({"--resume", "s_1-a", "--tools", "WebSearch,WebFetch", "--allowedTools", "WebSearch WebFetch",
               "--strict-mcp-config"})},
        {"read relayed", [](ChatRequest& r) { r.toolset = "read", r.relay = true; },
         with({"--tools", "Read,Grep,Glob", "--strict-mcp-config", "--setting-sources", "project", "--permission-mode",
               "dontAsk", "--disallowedTools", "Bash Edit Write NotebookEdit"})},
        {"consult", [](ChatRequest& r) { r.toolset = "consult", r.model = "claude-sonnet-4.5"; },
         with({"--model", "claude-sonnet-4.5", "--tools", "Read,Grep,Glob,Task,WebSearch,WebFetch", "--allowedTools",
               "WebSearch WebFetch", "--strict-mcp-config"})},
        {"relayed without tools", [](ChatRequest& r) { r.tools = false, r.relay = true; },
         with({"--tools", "", "--strict-mcp-config", "--setting-sources", "project", "--permission-mode", "dontAsk",
               "--disallowedTools", "Bash Edit Write NotebookEdit"})},
    };
    for (const auto& c : cases) {
        ChatRequest request;
        request.prompt = "p";
        c.set(request);
        const auto args = chat_args(request);
        ASSERT_TRUE(args) << c.what;
        EXPECT_EQ(*args, c.expected) << c.what;
    }
    // An id has 1 to 100 characters. It must not begin with a dash, though `s_1-a` above shows
    // that a dash inside is accepted, and slashes, spaces and letters such as `ü` are refused.
    for (const char* id : {"", "-a", "a/b", "a b", "ü"}) EXPECT_FALSE(session_id_is_safe(id)) << id;
    EXPECT_TRUE(session_id_is_safe(std::string(100, 'a')));
    EXPECT_FALSE(session_id_is_safe(std::string(101, 'a')));
}

// One line can yield no item, one or several, and their order counts. A line that is not JSON is
// skipped without an error.
TEST(ClaudeStream, LinesYieldTheirItemsInOrder) {
    using namespace item;
    struct Case {
        const char* line;
        std::vector<StreamItem> expected;
    };
    // The status 401 decides the error even though the text says `Not logged in`, and a failed
    // result yields no session id. A missing conversation is found anywhere in the error list;
    // otherwise its strings are joined, so `a`, 1, `b` gives `a / b`. Token counts of -1 and 2.5
    // become 0. Of the three tool uses only Grep remains: Bash is not reported, and the pattern of
    // Glob is blank. A reset time of 1.5 becomes null while the rest of the report is kept.
    const std::vector<Case> cases{
        {"not json", {}},
        {R"({"type":"result","is_error":true,"api_error_status":401,"result":"Not logged in","session_id":"s"})",
         {Failure{AiError::of(AiCode::claude_login_expired)}}},
        {R"({"type":"result","is_error":true,"errors":["a","No conversation found with session ID: x"]})",
         {MissingSession{}}},
        {R"({"type":"result","is_error":true,"errors":["a",1,"b"]})",
         {Failure{AiError::with_detail(AiCode::claude_failed, "a / b")}}},
        {R"({"type":"result","is_error":true})", {Failure{AiError::with_detail(AiCode::claude_failed, "")}}},
        {R"({"type":"result","result":"ok","session_id":"s","usage":{"input_tokens":-1,"output_tokens":2.5}})",
         {SessionId{"s"}, Result{"ok"},
          Report{R"({"cacheReadTokens":0,"cacheWriteTokens":0,"inputTokens":0,"kind":"usage","outputTokens":0})"}}},
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Grep","input":{"pattern":" x"}},)"
         R"({"type":"tool_use","name":"Bash","input":{"command":"ls"}},{"type":"tool_use","name":"Glob","input":{"pattern":"  "}}]}})",
         {ToolUsed{{"Grep", " x"}}}},
        {R"({"type":"rate_limit_event","rate_limit_info":{"status":"allowed_warning","resetsAt":1.5,"utilization":0.8}})",
         {Report{
             R"({"kind":"rate_limit","resetsAt":null,"status":"allowed_warning","utilization":0.8,"window":null})"}}},
        {R"({"type":"rate_limit_event","rate_limit_info":{"status":5}})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_stream_line(c.line), c.expected) << c.line;
}

// A file outside the working folder is dropped from the report, not shown with its full path.
// Other tools keep their detail as it is, even if it looks like a path.
TEST(ClaudeStream, ReadsAreReportedRelativeToTheWorkingFolder) {
    TempFolder folder;
    const fs::path real = folder.path() / "real";
    fs::create_directories(real);
    // The working folder is given through the link and the file through the real path, so the two
    // match only once the link has been resolved.
    fs::create_symlink(real, folder.path() / "link");
    struct Case {
        fs::path workdir;
        ToolUse use;
        std::optional<ToolUse> expected;
    };
    // `/wx/a.txt` begins with the letters of `/w` but does not lie in that folder, so comparing
    // the start of the text is not enough. Backslashes come out as slashes.
    const std::vector<Case> cases{
        {"/w", {"Read", "/w/notes/a.txt"}, ToolUse{"Read", "notes/a.txt"}},
        {"/w/", {"Read", "/w/notes/a.txt"}, ToolUse{"Read", "notes/a.txt"}},
        {"/w", {"Read", "/wx/a.txt"}, std::nullopt},
        {"/w", {"Read", "/etc/passwd"}, std::nullopt},
        {"/w", {"Read", "notes\\a.txt"}, ToolUse{"Read", "notes/a.txt"}},
        {"/w", {"WebFetch", "/elsewhere"}, ToolUse{"WebFetch", "/elsewhere"}},
        {folder.path() / "link", {"Read", (real / "b.md").string()}, ToolUse{"Read", "b.md"}},
    };
    for (const auto& c : cases) EXPECT_EQ(within_workdir(c.workdir, c.use), c.expected) << c.use.detail;
}

// The state is built up step by step, and each step shows which of the facts it holds decides the
// outcome.
TEST(ClaudeFinish, TheFirstMatchingOutcomeWins) {
    RunState state;
    state.result.text = "reply";
    // A stop outweighs a reply that is already there.
    state.stopped = true;
    EXPECT_EQ(finish(state, true, "").error(), AiError::of(AiCode::stopped));

    state.stopped = false;
    state.failure = AiError::with_detail(AiCode::claude_failed, "x");
    // A rejected rate limit changes the code of a failure to `claude_usage_limit` but keeps its
    // detail.
    state.rate_limit_rejected = true;
    EXPECT_EQ(finish(state, true, "").error(), AiError::with_detail(AiCode::claude_usage_limit, "x"));

    // Starts again from an empty state. Deltas alone do not make a reply when the second argument
    // is false and no result was seen.
    state = {};
    state.deltas = "partial";
    EXPECT_FALSE(finish(state, false, "  \n"));
    EXPECT_EQ(finish(state, false, "").error(), AiError::of(AiCode::claude_exited));
    state.rate_limit_rejected = true;
    EXPECT_EQ(finish(state, false, "").error(), AiError::with_detail(AiCode::claude_usage_limit, ""));
    // Once a result has been seen the run counts as a success, although the second argument is
    // still false and the rate limit still marked as rejected. The result's own text is empty, so
    // the deltas supply it.
    state.result_seen = true;
    EXPECT_EQ(finish(state, false, "")->text, "partial");
}

// Separate from `ClaudeChat` because a status check needs neither a run table nor events.
class ClaudeStatus : public JobTest {};

TEST_F(ClaudeStatus, PresenceSignInAndAnUnreadableStatus) {
    // Turns either outcome into text, so an unexpected error shows up in the failed comparison.
    const auto text = [](const std::expected<AiStatus, AiError>& status) {
        return status ? Json(*status).dump() : status.error().text();
    };
    EXPECT_EQ(text(status()),
              R"({"account":"learner@example.com","available":true,"loggedIn":true,"provider":"claude-code-cli"})");
    {
        ScopedEnv out("FAKE_CLAUDE_AUTH", "logged_out");
        EXPECT_EQ(
            text(status()),
            R"({"available":true,"loggedIn":false,"problem":{"code":"claude_logged_out"},"provider":"claude-code-cli"})");
    }
    {
        // A status command that does not answer within the two seconds given here is reported like
        // a missing login. The CLI still counts as available, and the caller gets a status, not an
        // error.
        ScopedEnv hang("FAKE_CLAUDE_MODE", "hang");
        EXPECT_EQ(
            text(status(2000ms)),
            R"({"available":true,"loggedIn":false,"problem":{"code":"claude_logged_out"},"provider":"claude-code-cli"})");
    }
    {
        // A missing CLI is described inside the status as `claude_cli_missing`, whereas a chat
        // fails with `claude_not_found` in the same situation.
        Uninstalled away("claude-code");
        EXPECT_EQ(
            text(status()),
            R"({"available":false,"loggedIn":false,"problem":{"code":"claude_cli_missing"},"provider":"claude-code-cli"})");
    }
}

}  // namespace
}  // namespace quill::tollan::run::claude_cli
