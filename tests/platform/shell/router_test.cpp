/*
 * Builds a Router from a small plug-in, an application handler and a permission table, dispatches
 * commands into it and compares what comes back. Answers are read from an Outcome that the
 * recording resolver fills; channel traffic is read from the scripts that FakePage collects. The
 * cases separate two refusals: a command stopped by the permission check and one that passes it
 * but that no handler takes. A last test sends text straight through the page link, without a
 * router.
 */
#include "platform/shell/router.h"

#include <gtest/gtest.h>

#include "fake_page.h"

namespace quill::shell {
namespace {

using testing::FakePage;
using testing::Outcome;

constexpr const char* own_page = "vale://localhost/index.html";

// A plug-in "tollan" that knows "info" and answers with the name it was given.
Plugin echo_plugin() {
    // The handler sees the bare name, "info" for "plugin:tollan|info". Returning false leaves the
    // call unanswered, and the router then has to answer it.
    return Plugin{.name = "tollan", .setup = {}, .handle = [](CommandCall& call) {
                      if (call.name != "info") return false;
                      call.resolver.resolve(call.name);
                      return true;
                  }};
}

// The application's handler knows "greet" alone.
bool greet_only(CommandCall& call) {
    if (call.name != "greet") return false;
    call.resolver.resolve("hello " + call.args.value("name", std::string()));
    return true;
}

// Grants "info" and "run" of the family tollan, and "info" of a family no plug-in serves.
PermissionTable granting_main(std::initializer_list<const char*> names) {
    PermissionTable table;
    for (const auto* name : names) table.allowed[name] = {{.context = {}, .windows = {"main"}, .webviews = {}}};
    return table;
}

// Builds a fresh router for each call and reads the outcome as soon as dispatch returns, so it
// suits only handlers that answer before returning.
Outcome route(const std::string& name, const std::string& origin = own_page, Json args = Json::object()) {
    FakePage page;
    Router router({echo_plugin()}, greet_only, page.link,
                  granting_main({"plugin:tollan|info", "plugin:tollan|run", "plugin:nobody|info"}));
    auto outcome = std::make_shared<Outcome>();
    router.dispatch(name, std::move(args), {.url = origin, .main_frame = true, .window = "main"},
                    testing::recording_resolver(outcome));
    return *outcome;
}

TEST(Router, RoutesByNameAndAnswersEveryCall) {
    struct Case {
        std::string name;
        std::string origin;
        bool ok;
        Json answer;
    };
    // A refusal by the permission check quotes the full name, while a granted command nobody takes
    // is quoted by its bare name: "plugin:tollan|run" gives "Command run not found". Names match
    // exactly, including case and trailing space.
    const std::vector<Case> cases{
        {"greet", own_page, true, "hello Ada"},
        {"plugin:tollan|info", own_page, true, "info"},
        {"Greet", own_page, false, "Command Greet not found"},
        {"greet ", own_page, false, "Command greet  not found"},
        {"plugin:tollan|run", own_page, false, "Command run not found"},
        {"plugin:nobody|info", own_page, false, "Command info not found"},
        {"plugin:tollan|maintain", own_page, false, "Command plugin:tollan|maintain not allowed by ACL"},
        {"plugin:tollan", own_page, false, "Command plugin:tollan not allowed by ACL"},
        {"greet", "https://example.com/", false, "Command greet not allowed by ACL"},
        {"plugin:tollan|info", "vale://localhost.evil/x", false, "Command plugin:tollan|info not allowed by ACL"},
        {"greet", "", false, "Command greet not allowed by ACL"},
    };
    for (const auto& c : cases) {
        const auto outcome = route(c.name, c.origin, {{"name", "Ada"}});
        EXPECT_TRUE(outcome.settled) << c.name;
        EXPECT_EQ(outcome.ok, c.ok) << c.name << " from " << c.origin;
        EXPECT_EQ(outcome.value, c.answer) << c.name << " from " << c.origin;
    }
}

TEST(Router, AChannelOpenedByAHandlerReachesThePageCallback) {
    FakePage page;
    Router router({},
                  [](CommandCall& call) {
                      // The page passes its callback id, here 42, as an argument; the handler
                      // turns it into a channel.
                      auto channel = call.open_channel(call.args[channel_reference_key].get<std::uint64_t>());
                      // The channel is local to the handler, which never ends it explicitly; the
                      // script with "end" and index 1 follows this message at index 0.
                      channel.send("progress");
                      call.resolver.resolve(nullptr);
                      return true;
                  },
                  page.link, {});
    router.dispatch("stream", {{channel_reference_key, 42}}, {.url = own_page, .main_frame = true, .window = "main"},
                    testing::recording_resolver(std::make_shared<Outcome>()));
    const std::vector<std::string> expected{
        R"(window.__QUILL_INTERNALS__.runCallback(42, {"index":0,"message":"progress"});)",
        R"(window.__QUILL_INTERNALS__.runCallback(42, {"end":true,"index":1});)",
    };
    EXPECT_EQ(*page.scripts, expected);
}

}  // namespace
}  // namespace quill::shell

namespace quill::shell {
namespace {

TEST(PageLink, TextThatIsNotUtf8StillReachesThePage) {
    FakePage page;
    // A lone 0xE9 starts a three-byte UTF-8 sequence that never completes, so U+FFFD, the bytes EF
    // BF BD, must take its place.
    page.link.deliver(5, Json{{"index", 0}, {"message", std::string("caf\xe9")}});
    ASSERT_EQ(page.scripts->size(), 1u);
    EXPECT_NE(page.scripts->front().find("caf\xef\xbf\xbd"), std::string::npos);
}

}  // namespace
}  // namespace quill::shell
