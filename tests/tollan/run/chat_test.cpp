/*
 * Checks the JSON forms of a chat request and a chat result in both directions: what is read, what
 * is refused and what is written back. The tests need no CLI and share no state. Written text is
 * compared as a whole, which also fixes that unset fields are left out.
 */
#include "tollan/run/chat.h"

#include <gtest/gtest.h>

namespace quill::tollan::run {
namespace {

using Json = nlohmann::json;

// Unknown keys are ignored, and key names are compared with their case: `Prompt` holds a number,
// yet it neither replaces `prompt` nor causes a refusal.
TEST(ChatForms, RequestReadsItsKeysAndRefusesWrongTypes) {
    const auto full = read_chat_request(Json::parse(R"({
        "prompt": "hi", "model": "opus", "resume": "s-1", "runId": "r1", "appendSystemPrompt": "B",
        "instructions": "A", "tools": false, "toolset": "web", "thinking": false, "effort": "high",
        "relay": true, "extra": 1, "Prompt": 2})"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->prompt, "hi");
    EXPECT_EQ(full->run_id, "r1");
    EXPECT_EQ(full->append_system_prompt, "B");
    EXPECT_EQ(full->tools, false);
    EXPECT_EQ(full->relay, true);
    EXPECT_EQ(chat_request_json(*full).dump(),
              R"({"appendSystemPrompt":"B","effort":"high","instructions":"A","model":"opus","prompt":"hi",)"
              R"("relay":true,"resume":"s-1","runId":"r1","thinking":false,"tools":false,"toolset":"web"})");

    // A null model counts as absent. The prompt must be present but may be empty, and it is
    // written even then.
    const auto bare = read_chat_request(Json::parse(R"({"prompt":"","model":null})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, ChatRequest{});
    EXPECT_EQ(chat_request_json(*bare).dump(), R"({"prompt":""})");

    // Wrong types are refused, not converted, and so is a document that is no object.
    for (const char* text :
         {R"({})", R"({"prompt":1})", R"({"prompt":"x","tools":"no"})", R"({"prompt":"x","runId":7})", R"([])"}) {
        const auto refused = read_chat_request(Json::parse(text));
        ASSERT_FALSE(refused) << text;
    }
    EXPECT_EQ(read_chat_request(Json::parse("{}")).error(), "missing field `prompt`, expected struct ChatRequest");
}

// The full result must survive writing and reading unchanged, including the quotes and the
// accented letter. A `used` entry without its `detail` makes the whole result unreadable.
TEST(ChatForms, ResultWritesOnlyWhatItHolds) {
    ChatResult plain;
    plain.text = "a";
    EXPECT_EQ(chat_result_json(plain).dump(), R"({"text":"a"})");
    const ChatResult full{.text = "é \"q\"",
                          .session_id = "s",
                          .resume_failed = true,
                          .used = {{"Read", "notes/a.txt"}, {"WebSearch", "toeic"}}};
    const auto text = chat_result_json(full).dump();
    EXPECT_EQ(text, R"({"resumeFailed":true,"sessionId":"s","text":"é \"q\"",)"
                    R"("used":[{"detail":"notes/a.txt","tool":"Read"},{"detail":"toeic","tool":"WebSearch"}]})");
    const auto back = read_chat_result(Json::parse(text));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, full);
    EXPECT_FALSE(read_chat_result(Json::parse(R"({"text":"a","used":[{"tool":"Read"}]})")));
}

}  // namespace
}  // namespace quill::tollan::run
