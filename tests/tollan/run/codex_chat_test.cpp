// The Codex chat: its configuration overrides, prompt and failure classification as
// plain functions, and whole turns against the fake app server: the reply with its
// events, the failures, the lost thread, a stop, and the idle and overall limits.

#include "tollan/run/codex_chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tollan/run/tool_fixture.h"

namespace quill::tollan::run::codex_chat {
namespace {

using namespace std::chrono_literals;

using nlohmann::json;
using testing::ends_soon;
using testing::FakeCodex;
using testing::read_pid;
using testing::ScopedEnv;

// These are 21 pairs of "-c" and a setting, compared as a whole vector, so a new, missing or moved
// override fails each test that uses the list. String values carry their own inner quotes;
// booleans and the empty list are bare.
const std::vector<std::string> plain_overrides = {
    "-c", "features.js_repl=false",
    "-c", "features.apps=false",
    "-c", "features.plugins=false",
    "-c", "features.tool_suggest=false",
    "-c", "features.skill_search=false",
    "-c", "features.memories=false",
    "-c", "features.in_app_browser=false",
    "-c", "features.in_app_chat=false",
    "-c", "features.in_app_local_automation=false",
    "-c", "features.multi_agent=false",
    "-c", "features.multi_agent_v2=false",
    "-c", "features.view_image=false",
    "-c", "features.image_generation=false",
    "-c", "features.shell_tool=false",
    "-c", "features.unified_exec=false",
    "-c", "skills.bundled.enabled=false",
    "-c", "skills.include_instructions=false",
    "-c", "web_search=\"disabled\"",
    "-c", "sandbox_mode=\"read-only\"",
    "-c", "notify=[]",
    "-c", "features.hooks=false",
};

// Looks for one argument equal to the whole value, not for a part of it, and does not check that
// "-c" stands before it.
bool has(const std::vector<std::string>& args, const std::string& value) {
    return std::find(args.begin(), args.end(), value) != args.end();
}

// The one model stops at "high", so a request for "xhigh" has something to be fitted to.
const std::vector<CodexModel> catalogue = {{"gpt-5.2-codex", "GPT-5.2 Codex", {"low", "medium", "high"}}};

TEST(CodexChatConfig, APlainRequestSwitchesEverythingOff) {
    // No model, catalogue or user servers are given, so what comes out is the base list that the
    // other requests add to or change.
    EXPECT_EQ(request_config(ChatRequest{.prompt = "Hi"}, std::nullopt, {}, {}), plain_overrides);
    auto args = app_server_args(plain_overrides);
    EXPECT_EQ(args.front(), "app-server");
    // The subcommand takes the first place and the overrides follow, 42 + 1 = 43 arguments.
    EXPECT_EQ(args.size(), plain_overrides.size() + 1);
}

TEST(CodexChatConfig, ToolsetsRelayEffortAndInstructions) {
    // This toolset opens live web search but leaves the shell off. The relayed request also
    // carries a computer_use override that the plain list does not have.
    const auto consult = request_config(ChatRequest{.prompt = "x", .toolset = "consult", .relay = true}, {}, {}, {});
    EXPECT_TRUE(has(consult, "web_search=\"live\""));
    EXPECT_TRUE(has(consult, "features.shell_tool=false"));
    EXPECT_TRUE(has(consult, "features.computer_use=false"));
    // The reverse of the case above: both shell features are on and web search stays disabled.
    const auto read = request_config(ChatRequest{.prompt = "x", .toolset = "read"}, {}, {}, {});
    EXPECT_TRUE(has(read, "features.shell_tool=true"));
    EXPECT_TRUE(has(read, "features.unified_exec=true"));
    EXPECT_TRUE(has(read, "web_search=\"disabled\""));

    // Thinking switched off outranks the effort asked for: "high" is ignored and the lowest level
    // in the catalogue, "low", is sent.
    const auto unthinking =
        request_config(ChatRequest{.prompt = "x", .thinking = false, .effort = "high"}, "gpt-5.2-codex", catalogue, {});
    EXPECT_TRUE(has(unthinking, "model_reasoning_effort=\"low\""));
    // xhigh is brought down to what the model offers; an unknown effort adds nothing.
    const auto fitted = request_config(ChatRequest{.prompt = "x", .effort = "xhigh"}, "gpt-5.2-codex", catalogue, {});
    EXPECT_TRUE(has(fitted, "model_reasoning_effort=\"high\""));
    const auto unknown =
        request_config(ChatRequest{.prompt = "x", .effort = "extreme"}, "gpt-5.2-codex", catalogue, {});
    EXPECT_EQ(unknown, plain_overrides);

    // Instructions come last, written as a quoted string with the inner quotes and the newline
    // escaped. The expected value is a raw literal, so its backslashes are real characters in the
    // argument.
    const auto instructed = request_config(ChatRequest{.prompt = "x", .instructions = "Say \"hi\"\n"}, {}, {}, {});
    EXPECT_EQ(instructed.back(), R"(developer_instructions="Say \"hi\"\n")");
    // Instructions of nothing but white space count as none and add no override.
    EXPECT_EQ(request_config(ChatRequest{.prompt = "x", .instructions = "  \n"}, {}, {}, {}), plain_overrides);
}

TEST(CodexChatConfig, EveryUserMcpServerTheToolCanNameIsSwitchedOffOnce) {
    // The server github appears twice, as its own table and as an indented env sub-table, yet is
    // listed once. Quotes around my-docs are taken off. Names with a dot, a space or an escaped
    // quote are left out, as are the empty name and the table whose prefix merely starts like
    // mcp_servers.
    const std::string config =
        "model = \"o3\"\n"
        "[mcp_servers.github]\ncommand = \"gh\"\n"
        "  [mcp_servers.github.env]  \n"
        "[mcp_servers.\"my-docs\"]\n"
        "[mcp_servers.\"team.notes\"]\n"
        "[mcp_servers.\"my docs\"]\n"
        "[mcp_servers.\"say \\\"x\"]\n"
        "[mcp_servers.]\n"
        "[mcp_servers_other.x]\n";
    const auto servers = user_mcp_servers(config);
    EXPECT_EQ(servers, (std::vector<std::string>{"github", "my-docs"}));
    const auto args = request_config(ChatRequest{.prompt = "x"}, {}, {}, servers);
    // The server overrides are appended after the base list, so two servers make up the last four
    // arguments. The base list alone has 42, which keeps end() - 4 in range.
    const std::vector<std::string> tail(args.end() - 4, args.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"-c", "mcp_servers.github.enabled=false", "-c",
                                              "mcp_servers.my-docs.enabled=false"}));
}

// The heading follows the language of the rules, not of the prompt: the prompt is "Q" in each
// case. Katakana without any kanji is enough for the Japanese heading. Rules that are blank leave
// the prompt untouched, and other rules are kept untrimmed, as the space before "Be brief." shows.
TEST(CodexChatPrompt, RulesGoFirstUnderAHeadingInTheirLanguage) {
    EXPECT_EQ(chat_prompt(ChatRequest{.prompt = "Q"}), "Q");
    EXPECT_EQ(chat_prompt(ChatRequest{.prompt = "Q", .append_system_prompt = " \n"}), "Q");
    EXPECT_EQ(chat_prompt(ChatRequest{.prompt = "Q", .append_system_prompt = " Be brief."}),
              "# Rules\n Be brief.\n\nQ");
    EXPECT_EQ(chat_prompt(ChatRequest{.prompt = "Q", .append_system_prompt = "短く答える"}),
              "# 約束事\n短く答える\n\nQ");
    EXPECT_EQ(chat_prompt(ChatRequest{.prompt = "Q", .append_system_prompt = "カタカナ"}), "# 約束事\nカタカナ\n\nQ");
}

TEST(CodexChatFailures, NoReplyIsClassified) {
    // The error has two levels. An outer nullopt means that no failed turn was reported; an outer
    // value that holds an empty optional means that a turn failed without saying why. The two end
    // in different codes, codex_chat_no_reply and codex_chat_turn_failed, when the error output is
    // empty as well.
    struct Case {
        TurnError error;
        const char* errors;
        AiError expected;
    };
    // The refused model is read from the message, giving "gpt-9" although the call below passes
    // "gpt-5.2-codex". When there is no message, the error output is consulted: blank lines and
    // those starting with rmcp:: are passed over, so "boom happened" becomes the detail and a lone
    // rmcp:: line counts as no output at all.
    const Case cases[] = {
        {std::optional<std::string>{}, "please log in again", AiError::of(AiCode::codex_login_expired)},
        {std::optional<std::string>{}, "", AiError::of(AiCode::codex_chat_turn_failed)},
        {std::optional<std::string>{"The 'gpt-9' model is not supported when using Codex"}, "",
         AiError::model_unsupported("gpt-9")},
        {std::optional<std::string>{"401 Unauthorized"}, "", AiError::of(AiCode::codex_login_expired)},
        {std::optional<std::string>{"You've hit your usage limit"}, "", AiError::of(AiCode::codex_usage_limit)},
        {std::optional<std::string>{"stream disconnected"}, "",
         AiError::with_detail(AiCode::codex_chat_failed, "stream disconnected")},
        {std::nullopt, "boom happened\n  rmcp::transport closed  \n\n",
         AiError::with_detail(AiCode::codex_chat_failed, "boom happened")},
        {std::nullopt, "rmcp::only\n", AiError::of(AiCode::codex_chat_no_reply)},
        {std::nullopt, "", AiError::of(AiCode::codex_chat_no_reply)},
    };
    for (const auto& c : cases) EXPECT_EQ(no_reply(c.error, c.errors, "gpt-5.2-codex"), c.expected) << c.errors;
    // Either phrase marks a lost thread, but the bare word "rollout" does not, so an unrelated
    // message that mentions one is not taken for it.
    EXPECT_TRUE(lost_session("no rollout found for thread id x"));
    EXPECT_TRUE(lost_session("thread/resume failed"));
    EXPECT_FALSE(lost_session("rollout"));
}

// Runs whole turns through chat() and waits for their end. The runs of one test share the place
// folder and the table of runs, and those started with run() also share the event sink.
class CodexChat : public FakeCodex {
protected:
    std::expected<ChatResult, AiError> run(ChatRequest request, ChatLimits limits = {}) {
        return run_into(events_, std::move(request), limits);
    }
    // For a test that makes a second turn and must see its events apart from those of the first,
    // which stay in events_.
    std::expected<ChatResult, AiError> run_into(testing::Events& events, ChatRequest request, ChatLimits limits = {}) {
        return wait_for(chat(runtime_, std::move(request), work_.path() / "place", runs_, events.sink(), limits));
    }
    // chat() is handed this table, and cancel() on it reaches a turn by its run_id.
    AiRuns runs_;
};

TEST_F(CodexChat, AReplyWithItsEventsToolsAndThread) {
    // The settings sit in named variables so that they last for the whole turn; an unnamed
    // temporary would be gone at the end of its own statement.
    ScopedEnv thread("FAKE_CODEX_THREAD", "th-42");
    ScopedEnv tools("FAKE_CODEX_TOOLS", "1");
    ScopedEnv reply("FAKE_CODEX_REPLY", "Part 7 is reading.");
    auto result = run(ChatRequest{.prompt = "What is part 7?", .model = "gpt-5.2"});
    ASSERT_TRUE(result) << result.error().text();
    // The result keeps each tool with its detail, the command or the query. The event stream below
    // shows a single tool event, named Read and without detail, so the two views have to be
    // checked separately.
    EXPECT_EQ(*result, (ChatResult{.text = "Part 7 is reading.",
                                   .session_id = "th-42",
                                   .resume_failed = false,
                                   .used = {{"Shell", "cat notes.md"}, {"WebSearch", "toeic part 7"}}}));
    // The reply of 18 characters arrives in pieces of 8, 8 and 2, passed on unchanged and in
    // order. The usage comes after the text, with 700 fresh input tokens beside the 300 read from
    // the cache.
    EXPECT_EQ(events_.texts(),
              (std::vector<std::string>{
                  R"({"kind":"stage","stage":"generating"})",
                  R"({"kind":"tool","name":"Read"})",
                  R"({"kind":"delta","text":"Part 7 i"})",
                  R"({"kind":"delta","text":"s readin"})",
                  R"({"kind":"delta","text":"g."})",
                  R"({"cacheReadTokens":300,"cacheWriteTokens":20,"inputTokens":700,"kind":"usage","outputTokens":50})",
              }));

    // The server got exactly the handshake and the turn, with the picked model.
    std::vector<std::string> sent;
    // The records hold launches as well as messages, and the ones with "rpc" are the messages.
    // They are parsed and dumped again here, so this compares content and order; the exact bytes
    // are the concern of the message tests.
    for (const auto& line : records()) {
        if (line.contains("rpc")) sent.push_back(line["rpc"].dump());
    }
    const std::string place = (work_.path() / "place").string();
    // The order is part of the protocol: initialize, the initialized notice, then the thread and
    // the turn. The notice has no id because no answer is due. The threadId th-42 in the last
    // message can come only from the answer to request 2, so the turn has to wait for it.
    EXPECT_EQ(
        sent,
        (std::vector<std::string>{
            R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":"tollan-run","version":"0.4.16"}}})",
            R"({"jsonrpc":"2.0","method":"initialized"})",
            R"({"id":2,"jsonrpc":"2.0","method":"thread/start","params":{"approvalPolicy":"never","cwd":")" + place +
                R"(","model":"gpt-5.2","sandbox":"read-only"}})",
            R"({"id":3,"jsonrpc":"2.0","method":"turn/start","params":{"input":[{"text":"What is part 7?","type":"text"}],"threadId":"th-42"}})",
        }));
    // The first argument is the subcommand, so the comparison starts at the second.
    const auto argv = argv_of("app-server");
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), plain_overrides);
}

TEST_F(CodexChat, HowTheReplyIsStreamed) {
    {
        // With no deltas from the server, the finished message is sent on as one delta, so that a
        // listener still gets the text. Counting exactly one also catches the text being sent
        // twice.
        ScopedEnv mode("FAKE_CODEX_MODE", "no-deltas");
        ScopedEnv reply("FAKE_CODEX_REPLY", "Whole reply");
        auto result = run(ChatRequest{.prompt = "x"});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "Whole reply");
        const auto texts = events_.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), R"({"kind":"delta","text":"Whole reply"})"), 1);
    }
    {
        // A sink of its own is needed because events_ already holds the first turn.
        testing::Events second;
        ScopedEnv mode("FAKE_CODEX_MODE", "two-messages");
        ScopedEnv reply("FAKE_CODEX_REPLY", "Second.");
        auto result = run_into(second, ChatRequest{.prompt = "x"});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "Second.");
        const auto texts = second.texts();
        // A blank line is put between two messages in the stream, while the result keeps the last
        // message alone. The neighbours pin its place: "rt." ends the first message and "Second."
        // begins the next.
        const auto paragraph = std::find(texts.begin(), texts.end(), R"({"kind":"delta","text":"\n\n"})");
        // Must stop the test here, since the lines below read around the iterator.
        ASSERT_NE(paragraph, texts.end());
        EXPECT_EQ(*(paragraph - 1), R"({"kind":"delta","text":"rt."})");
        EXPECT_EQ(*(paragraph + 1), R"({"kind":"delta","text":"Second."})");
    }
}

TEST_F(CodexChat, FailuresAndTheirCodes) {
    // A null error or stderr_text means that the variable is not given a value for that row.
    struct Case {
        const char* mode;
        const char* error;
        const char* stderr_text;
        AiError expected;
    };
    // The rows cover both sources of a reason: the message from the server and, where that is
    // missing, the error output. The first line of the error output becomes the detail, without
    // the rmcp:: line after it. With neither source, a turn reported as failed and a server that
    // exits midway still get different codes.
    const Case cases[] = {
        {"fail", "stream disconnected", nullptr,
         AiError::with_detail(AiCode::codex_chat_failed, "stream disconnected")},
        // Part of a reply came, but the server says the turn failed.
        {"partial-fail", "connection reset", nullptr,
         AiError::with_detail(AiCode::codex_chat_failed, "connection reset")},
        {"fail", "You've hit your usage limit.", nullptr, AiError::of(AiCode::codex_usage_limit)},
        {"fail-silent", nullptr, "Error: please log in\n", AiError::of(AiCode::codex_login_expired)},
        {"fail-silent", nullptr, nullptr, AiError::of(AiCode::codex_chat_turn_failed)},
        {"model-refused", nullptr, nullptr, AiError::model_unsupported("gpt-5.2")},
        {"thread-error", "unexpected status 401 Unauthorized", nullptr, AiError::of(AiCode::codex_login_expired)},
        {"exit-mid-turn", nullptr, "fatal: config broke\nrmcp::service closed\n",
         AiError::with_detail(AiCode::codex_chat_failed, "fatal: config broke")},
        {"exit-mid-turn", nullptr, nullptr, AiError::of(AiCode::codex_chat_no_reply)},
    };
    for (const auto& c : cases) {
        ScopedEnv mode("FAKE_CODEX_MODE", c.mode);
        // The null check has to come before the conversion, because building a std::string from a
        // null pointer is undefined.
        ScopedEnv error("FAKE_CODEX_ERROR", c.error ? std::optional<std::string>(c.error) : std::nullopt);
        ScopedEnv errors("FAKE_CODEX_STDERR", c.stderr_text ? std::optional<std::string>(c.stderr_text) : std::nullopt);
        // The model is named so that the model-refused row can expect "gpt-5.2" in its error.
        auto result = run(ChatRequest{.prompt = "x", .model = "gpt-5.2"});
        // Reading error() from a result that holds a value is undefined, so a success has to end
        // the test first.
        ASSERT_FALSE(result) << c.mode;
        EXPECT_EQ(result.error(), c.expected) << c.mode << ": " << result.error().text();
    }
}

TEST_F(CodexChat, RefusalsBeforeAnythingStarts) {
    // A relayed request that leaves its tools unstated is refused. Saying tools = false is a
    // statement too, so the next request runs.
    EXPECT_EQ(run(ChatRequest{.prompt = "x", .relay = true}).error(),
              AiError::unexpected("a relayed request must name its tools"));
    EXPECT_TRUE(run(ChatRequest{.prompt = "x", .tools = false, .relay = true}));
    // The slash is what makes this id unacceptable; "th-old" in another test is accepted. The
    // model further down is refused for its shape as well, and there just the code is compared,
    // not the text.
    EXPECT_EQ(run(ChatRequest{.prompt = "x", .resume = "abc/def"}).error(),
              AiError::unexpected("the conversation id is not one a CLI gave"));
    EXPECT_EQ(run(ChatRequest{.prompt = "x", .model = "--config=evil"}).error().code(), AiCode::unexpected);
    // Only the one allowed run started a server.
    int started = 0;
    // A record without "rpc" is a launch and has its arguments in "argv". The check for "rpc" goes
    // first because operator[] on a const json requires the key to exist. Each match adds 1 to the
    // count.
    for (const auto& line : records()) started += !line.contains("rpc") && line["argv"][0] == "app-server";
    EXPECT_EQ(started, 1);
}

// A lost thread is a successful result with resume_failed set, not an error, so a caller can tell
// it from a failed turn and begin a new thread. There is no session id to keep, and the JSON form
// leaves out both the id and the empty list of tools.
TEST_F(CodexChat, AResumedThreadThatIsGone) {
    ScopedEnv mode("FAKE_CODEX_MODE", "lost-session");
    auto result = run(ChatRequest{.prompt = "x", .resume = "th-old"});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (ChatResult{.text = "", .session_id = std::nullopt, .resume_failed = true, .used = {}}));
    EXPECT_EQ(chat_result_json(*result).dump(), R"({"resumeFailed":true,"text":""})");
}

TEST_F(CodexChat, AServerRequestIsDeclinedUnderItsOwnId) {
    ScopedEnv mode("FAKE_CODEX_MODE", "server-request");
    ASSERT_TRUE(run(ChatRequest{.prompt = "x"}));
    // The flag matters because the loop would also pass if no line matched.
    bool declined = false;
    for (const auto& line : records()) {
        // The default is a json null, not a string: other messages have number ids or none, and
        // asking value() for a string would throw on a number.
        if (line.contains("rpc") && line["rpc"].value("id", json()) == "srv-1") {
            EXPECT_EQ(line["rpc"].dump(),
                      R"({"error":{"code":-32601,"message":"not supported"},"id":"srv-1","jsonrpc":"2.0"})");
            declined = true;
        }
    }
    EXPECT_TRUE(declined);
}

TEST_F(CodexChat, AStopInterruptsTheTurnAndEndsTheWholeTree) {
    ScopedEnv mode("FAKE_CODEX_MODE", "hang-turn");
    ScopedEnv grandchild("FAKE_CODEX_CHILD_PID_FILE", (work_.path() / "grandchild.pid").string());
    // The turn is spawned rather than waited for, because the test has to act while it is still
    // running.
    auto future = asio::co_spawn(
        runtime_.executor(),
        chat(runtime_, ChatRequest{.prompt = "x", .run_id = "chat-1"}, work_.path() / "place", runs_, events_.sink()),
        asio::use_future);
    // Taken before the stop, as this process id is what shows afterwards whether the helper ended
    // too.
    const pid_t left = read_pid(work_.path() / "grandchild.pid");
    ASSERT_GT(left, 0);
    // Stop once the turn is under way, as a caller would.
    for (int i = 0; i < 600; ++i) {
        // Request 3 is turn/start, after initialize and thread/start, so seeing it means that the
        // turn is under way. The wait is bounded: 600 rounds of 50 ms, about 30 seconds, after
        // which the stop is sent anyway.
        bool turn_started = false;
        for (const auto& line : records()) turn_started |= line.contains("rpc") && line["rpc"].value("id", 0) == 3;
        if (turn_started) break;
        std::this_thread::sleep_for(50ms);
    }
    runs_.cancel("chat-1");
    // The bounded wait turns a stop that does not work into a failed test; get() alone would block
    // for as long as the turn hangs.
    ASSERT_EQ(future.wait_for(120s), std::future_status::ready);
    auto result = future.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AiError::of(AiCode::stopped));
    // Ending the server process is not enough: the helper that it started must be gone as well.
    EXPECT_TRUE(ends_soon(left));
    // The run left the table: a second stop finds nothing.
    runs_.cancel("chat-1");
}

// Signed out, the real server retries for ever instead of refusing: the sign-in is asked
// first, and no server is started without one.
TEST_F(CodexChat, WithoutAChatGptSignInNoServerIsStarted) {
    // An API key is a sign-in, but not the ChatGPT one that a chat needs, so it is refused with
    // the same code as no sign-in.
    for (const char* auth : {"none", "apikey"}) {
        ScopedEnv signed_out("FAKE_CODEX_AUTH", auth);
        auto result = run(ChatRequest{.prompt = "x"});
        ASSERT_FALSE(result) << auth;
        EXPECT_EQ(result.error(), AiError::of(AiCode::codex_logged_out)) << auth;
    }
    // The check is on what was launched, not on there being no records at all, so other calls of
    // the tool are allowed.
    for (const auto& line : records()) EXPECT_NE(line["argv"][0], "app-server");
}

TEST_F(CodexChat, AStalledServerIsEndedByItsLimits) {
    {
        // Notices of a retry are no progress: a server that only retries meets the idle limit.
        ScopedEnv mode("FAKE_CODEX_MODE", "offline");
        // The overall limit is 40 times the idle one, so a turn that ends in time was ended by the
        // idle limit. The message quotes the last retry notice, which tells this case from plain
        // silence.
        auto result = run(ChatRequest{.prompt = "x"}, ChatLimits{.idle = 1500ms, .overall = 60s});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), AiError::with_detail(AiCode::codex_chat_failed,
                                                       "Codex kept retrying for 1500 ms (Reconnecting… "
                                                       "waiting for network), so the turn was ended"));
    }
    {
        ScopedEnv mode("FAKE_CODEX_MODE", "hang-silent");
        // Same limits, but with no notice to quote the detail says that there was no output.
        auto result = run(ChatRequest{.prompt = "x"}, ChatLimits{.idle = 1500ms, .overall = 60s});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code(), AiCode::codex_chat_failed);
        EXPECT_EQ(result.error().values().at("detail"), "Codex gave no output for 1500 ms, so the turn was ended");
    }
    {
        // Output keeps coming, so only the overall limit can end it.
        ScopedEnv mode("FAKE_CODEX_MODE", "slow");
        // A reply of 400 characters gives the server plenty to send before the limit passes.
        ScopedEnv reply("FAKE_CODEX_REPLY", std::string(400, 'a'));
        // The limits are swapped round: 60 seconds of silence cannot pass within an overall limit
        // of 2 seconds. This limit is reported in seconds, the idle one in milliseconds.
        auto result = run(ChatRequest{.prompt = "x"}, ChatLimits{.idle = 60s, .overall = 2s});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), AiError::with_detail(AiCode::codex_chat_failed,
                                                       "the turn ran past its limit of 2 seconds and was ended"));
    }
}

}  // namespace
}  // namespace quill::tollan::run::codex_chat
