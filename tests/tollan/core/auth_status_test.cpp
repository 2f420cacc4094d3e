/*
 * Pins how the status text of each command-line tool becomes an AuthStatus, and how that status is
 * written as JSON. The parsers take plain text, so no process is started: each table row pairs one
 * text with the answer it must give. The Claude rows can end in unknown, while unrecognised Codex
 * text counts as logged out.
 */
#include "tollan/core/auth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quill::tollan {
namespace {

// Only a real boolean in loggedIn decides: the string "yes" or a missing key gives unknown. An
// email that comes with a false loggedIn is dropped.
TEST(AuthStatusText, ClaudeAnswers) {
    struct Case {
        const char* text;
        AuthStatus expected;
    };
    const Case cases[] = {
        {R"({"loggedIn":true,"email":"learner@example.com","authMethod":"claude.ai"})",
         {SignIn::logged_in, "learner@example.com"}},
        {"  {\"loggedIn\":true}\n", {SignIn::logged_in, std::nullopt}},
        {R"({"loggedIn":true,"email":null})", {SignIn::logged_in, std::nullopt}},
        {R"({"loggedIn":false,"email":"old@example.com"})", {SignIn::logged_out, std::nullopt}},
        {R"({"loggedIn":"yes"})", {SignIn::unknown, std::nullopt}},
        {R"({"email":"x@example.com"})", {SignIn::unknown, std::nullopt}},
        {"Logged in as x@example.com", {SignIn::unknown, std::nullopt}},
        {"", {SignIn::unknown, std::nullopt}},
        {"[true]", {SignIn::unknown, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_claude_status(c.text), c.expected) << c.text;
}

TEST(AuthStatusText, CodexAnswers) {
    struct Case {
        const char* text;
        SignIn expected;
    };
    // The sentence has to stand on one line, though warnings and indentation around it do no harm.
    // An API key sign-in counts as logged out.
    const Case cases[] = {
        {"Logged in using ChatGPT\n", SignIn::logged_in},
        {"\nWARNING: something\r\n   Logged in using ChatGPT\r\n", SignIn::logged_in},
        {"Logged in using an API key - sk-***\n", SignIn::logged_out},
        {"Not logged in\n", SignIn::logged_out},
        {"ChatGPT\nLogged in\n", SignIn::logged_out},
        {"", SignIn::logged_out},
        {"{\"loggedIn\":true}", SignIn::logged_out},
    };
    for (const auto& c : cases) {
        const auto status = parse_codex_status(c.text);
        EXPECT_EQ(status.state, c.expected) << c.text;
        EXPECT_EQ(status.account, std::nullopt);
    }
}

TEST(AuthStatusText, JsonLeavesOutAMissingAccount) {
    // nlohmann::json sorts object keys by default, so account comes before state.
    EXPECT_EQ(nlohmann::json(AuthStatus{SignIn::logged_in, "a@b.c"}).dump(),
              R"({"account":"a@b.c","state":"logged_in"})");
    EXPECT_EQ(nlohmann::json(AuthStatus{SignIn::unknown, std::nullopt}).dump(), R"({"state":"unknown"})");
}

}  // namespace
}  // namespace quill::tollan
