// The compiled-in registry, its reader, and the error object's JSON form.

#include "tollan/run/registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tollan/run/error.h"

namespace quill::tollan::run {
namespace {

TEST(Registry, NamesTheTwoAisAndTheTasksEachOffers) {
    const Registry& document = registry();
    EXPECT_EQ(document.version, 1u);
    ASSERT_EQ(document.ais.size(), 2u);
    EXPECT_FALSE(document.ais.contains("ChatGPT"));
    EXPECT_EQ(document.ais.at("claude").tasks, (std::vector<std::string>{"text", "status"}));
    // Vector equality includes order, so this entry must list the tasks in the same sequence as
    // the document's own list.
    EXPECT_EQ(document.ais.at("chatgpt").tasks, document.tasks);
    EXPECT_EQ(document.ais.at("chatgpt").tool, "codex");
    EXPECT_EQ(document.ais.at("chatgpt").model_prefix, "gpt:");
    EXPECT_EQ(document.ais.at("claude").provider, "claude-code-cli");

    // The document's list of codes is the error type's, in its order.
    ASSERT_EQ(document.errors.size(), ai_code_count);
    // The size assertion above ends the test on a mismatch, which keeps the index within the list.
    // The cast relies on codes numbered from 0 without gaps, so a new code needs the same position
    // in the enum and in the document.
    for (std::size_t index = 0; index < ai_code_count; ++index) {
        EXPECT_EQ(document.errors[index], ai_code_name(static_cast<AiCode>(index))) << index;
    }
}

TEST(Registry, ReaderRefusesRepeatedMissingAndMistypedKeys) {
    const std::string entry =
        R"({"tool":"claude","provider":"p","label":"L","tasks":["text"],"modelPrefix":"","efforts":[],"resume":true})";
    // Wraps the given "ais" value in an otherwise complete document; extra lands just before the
    // closing brace, which is how the first refused row repeats "version". The "$comment" key is
    // accepted.
    const auto document = [&](const std::string& ais, const std::string& extra = "") {
        return R"({"$comment":"x","version":1,"tasks":[],"ais":)" + ais + R"(,"errors":[])" + extra + "}";
    };
    // The unaltered entry has to parse first, so that the last refused row can fail only through
    // its changed value.
    EXPECT_EQ(parse_registry(document(R"({"a":)" + entry + "}")).ais.at("a").label, "L");

    // The last row cuts the five characters `true}` off the entry and appends `"yes"}}`: resume
    // becomes a string, the first brace closes the entry and the second closes "ais".
    const struct {
        std::string text;
        std::string expected;
    } refused[] = {
        {document("{}", R"(,"version":2)"), "field identifier"},
        {R"({"version":1,"tasks":[],"ais":{}})", "struct Registry"},
        {document(R"({"a":{"tool":"claude"}})"), "struct AiEntry"},
        {document("[]"), "a map"},
        {R"({"version":-1,"tasks":[],"ais":{},"errors":[]})", "u32"},
        {document(R"({"a":)" + entry.substr(0, entry.size() - 5) + R"("yes"}})"), "a boolean"},
    };
    for (const auto& [text, expected] : refused) {
        try {
            parse_registry(text);
            // Reached only when nothing was thrown. The failure is recorded without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "read: " << text;
        } catch (const std::exception& failure) {
            EXPECT_NE(std::string(failure.what()).find(expected), std::string::npos) << failure.what();
        }
    }
}

TEST(AiErrorForm, CarriesExactlyTheKeysOfItsCodeInAlphabeticalOrder) {
    // The code decides which keys appear, not the factory used: "unexpected" keeps its detail even
    // when empty, whereas "stopped" drops the one passed to with_detail. An empty place is
    // likewise written out.
    const struct {
        AiError error;
        const char* text;
    } cases[] = {
        {AiError::task_unsupported("claude", "models"), R"({"ai":"claude","code":"task_unsupported","task":"models"})"},
        {AiError::place_unknown(""), R"({"code":"place_unknown","place":""})"},
        {AiError::unexpected("disk full"), R"({"code":"unexpected","detail":"disk full"})"},
        {AiError::of(AiCode::unexpected), R"({"code":"unexpected","detail":""})"},
        {AiError::of(AiCode::stopped), R"({"code":"stopped"})"},
        {AiError::with_detail(AiCode::stopped, "ignored"), R"({"code":"stopped"})"},
        {AiError::with_detail(AiCode::claude_failed, "timed out"), R"({"code":"claude_failed","detail":"timed out"})"},
        {AiError::model_unsupported("gpt-9"), R"({"code":"codex_model_unsupported","model":"gpt-9"})"},
        {AiError::ai_unknown("ChatGPT"), R"({"ai":"ChatGPT","code":"ai_unknown"})"},
        {AiError::copy_path_invalid("a/b"), R"({"code":"copy_path_invalid","path":"a/b"})"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

}  // namespace
}  // namespace quill::tollan::run
