// The app server's wire form: the messages the runner writes, byte for byte, and what
// each kind of line it reads turns into.

#include "tollan/run/codex_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::tollan::run::codex_app {
namespace {

using nlohmann::json;

// The literals are compared as whole strings, so key order, spacing and escapes all count.
// nlohmann::json keeps the keys of an object sorted, which is why "id" comes before "jsonrpc"
// whatever order the builders set them in.
TEST(CodexAppMessages, AreCompactWithSortedKeys) {
    EXPECT_EQ(
        request(1, "initialize", initialize_params()),
        R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":"tollan-run","version":"0.4.16"}}})");
    EXPECT_EQ(notify("initialized"), R"({"jsonrpc":"2.0","method":"initialized"})");
    // The id goes back in the type it came in: "srv-1" stays quoted and 7 stays bare, so the
    // server can match the refusal to its own request.
    EXPECT_EQ(decline("srv-1"), R"({"error":{"code":-32601,"message":"not supported"},"id":"srv-1","jsonrpc":"2.0"})");
    EXPECT_EQ(decline(7), R"({"error":{"code":-32601,"message":"not supported"},"id":7,"jsonrpc":"2.0"})");
    // An absent thread id leaves the threadId key out altogether rather than writing null. The
    // next case shows the same for an empty model.
    EXPECT_EQ(
        request(2, "thread/start", thread_params("/w/ai-workdir", "gpt-5.2", std::nullopt)),
        R"({"id":2,"jsonrpc":"2.0","method":"thread/start","params":{"approvalPolicy":"never","cwd":"/w/ai-workdir","model":"gpt-5.2","sandbox":"read-only"}})");
    EXPECT_EQ(thread_params("/w", "", "th-1").dump(),
              R"({"approvalPolicy":"never","cwd":"/w","sandbox":"read-only","threadId":"th-1"})");
    // Text outside ASCII travels as plain UTF-8, while the quotes and the newline are escaped. The
    // escaped newline keeps the message on one line.
    EXPECT_EQ(request(3, "turn/start", turn_params("th-1", "日本語 \"quoted\"\n")),
              "{\"id\":3,\"jsonrpc\":\"2.0\",\"method\":\"turn/start\",\"params\":{\"input\":[{\"text\":\"日本語 "
              "\\\"quoted\\\"\\n\",\"type\":\"text\"}],\"threadId\":\"th-1\"}}");
    EXPECT_EQ(request(4, "turn/interrupt", interrupt_params("th-1", "turn-1")),
              R"({"id":4,"jsonrpc":"2.0","method":"turn/interrupt","params":{"threadId":"th-1","turnId":"turn-1"}})");
    // A reply cut inside a character still travels.
    EXPECT_EQ(compact(json{{"text", std::string("ab\xE3\x81")}}), "{\"text\":\"ab\xEF\xBF\xBD\"}");
}

// Cached input is taken out of the input count: 1000 - 300 = 700. The 20 tokens written to the
// cache are not subtracted.
TEST(CodexAppMessages, UsageCountsFreshInputOnly) {
    EXPECT_EQ(usage_message({1000, 300, 20, 50}),
              R"({"cacheReadTokens":300,"cacheWriteTokens":20,"inputTokens":700,"kind":"usage","outputTokens":50})");
    // More cached than total input gives 0, not a negative or wrapped number: 10 - 30 is held at
    // zero.
    EXPECT_EQ(usage_message({10, 30, 0, 0}),
              R"({"cacheReadTokens":30,"cacheWriteTokens":0,"inputTokens":0,"kind":"usage","outputTokens":0})");
}

TEST(CodexAppLines, EachKindAndWhatIsSkipped) {
    namespace e = event;
    // An expected nullopt means that the line is skipped.
    struct Case {
        const char* line;
        std::optional<AppEvent> expected;
    };
    // The id and the method together decide the kind: a string id with a method is a server
    // request, but without one the line is skipped. A missing result reads as null, a missing turn
    // status as "completed", and a missing or negative token count as 0. An error without
    // willRetry is final; willRetry true makes it a Retrying event. A turn/completed without
    // params is skipped, while one with empty params still ends the turn.
    const std::vector<Case> cases = {
        {R"({"id":1,"result":{"userAgent":"x"}})", e::Response{1, json{{"userAgent", "x"}}}},
        {R"(  {"id":2}  )", e::Response{2, nullptr}},
        {R"({"id":2,"error":{"code":-1,"message":"no rollout found"}})", e::ErrorResponse{2, "no rollout found"}},
        {R"({"id":3,"error":{}})", e::ErrorResponse{3, ""}},
        {R"({"id":-1,"result":{}})", std::nullopt},
        {R"({"id":"a","result":{}})", std::nullopt},
        {R"({"method":"item/started","params":{"item":{"type":"agentMessage"}}})", e::AgentStarted{}},
        {R"({"method":"item/agentMessage/delta","params":{"delta":"Hel"}})", e::Delta{"Hel"}},
        {R"({"method":"item/agentMessage/delta","params":{"delta":3}})", std::nullopt},
        {R"({"method":"item/completed","params":{"item":{"type":"agentMessage","text":"  Hi \n"}}})",
         e::AgentMessage{"Hi"}},
        {R"({"method":"item/started","params":{"item":{"type":"commandExecution","command":"ls"}}})",
         e::CommandStarted{"ls"}},
        {R"({"method":"item/started","params":{"item":{"type":"commandExecution"}}})", e::CommandStarted{""}},
        {R"({"method":"item/completed","params":{"item":{"type":"webSearch","query":" toeic "}}})",
         e::WebSearch{"toeic"}},
        {R"({"method":"item/completed","params":{"item":{"type":"webSearch","query":"  "}}})", std::nullopt},
        {R"({"method":"thread/tokenUsage/updated","params":{"tokenUsage":{"last":{"inputTokens":9,"outputTokens":-2}}}})",
         e::Usage{{9, 0, 0, 0}}},
        {R"({"method":"turn/completed","params":{"turn":{"status":"failed","error":{"message":"boom"}}}})",
         e::TurnCompleted{"failed", "boom"}},
        {R"({"method":"turn/completed","params":{}})", e::TurnCompleted{"completed", std::nullopt}},
        {R"({"method":"error","params":{"error":{"message":"gone"},"willRetry":false}})", e::Error{"gone"}},
        {R"({"method":"error","params":{}})", e::Error{std::nullopt}},
        {R"({"method":"error","params":{"error":{"message":"again"},"willRetry":true}})", e::Retrying{"again"}},
        {R"({"id":"srv-1","method":"item/commandExecution/requestApproval","params":{}})", e::ServerRequest{"srv-1"}},
        {R"({"method":"turn/completed"})", std::nullopt},
        {R"({"method":"turn/started","params":{}})", std::nullopt},
        {"not json", std::nullopt},
        {"[1,2]", std::nullopt},
    };
    // The raw line is printed on a mismatch, since the row has no other label.
    for (const auto& c : cases) EXPECT_EQ(parse_app_line(c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace quill::tollan::run::codex_app
