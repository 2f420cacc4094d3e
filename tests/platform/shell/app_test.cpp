/*
 * Drives an App through raw IPC messages and checks its answers and the scripts it sends to a fake
 * page. call adds the top frame's key to a message and passes it to call_raw, which hands it to
 * the App with a recording resolver and returns the outcome. Malformed or keyless messages go to
 * call_raw directly. Emitted events end up as text in the page's script list, which the event test
 * compares and clears between steps.
 */
#include "platform/shell/app.h"

#include <gtest/gtest.h>

#include "fake_page.h"
#include "platform/shell/bridge_script.h"

namespace quill::shell {
namespace {

using testing::FakePage;
using testing::Outcome;

constexpr const char* own_page = "vale://localhost/index.html";

Context test_context() {
    Context context{.identifier = "com.quillmere.vale", .version = "0.2.19"};
    for (const auto* name : {"plugin:app|version", "plugin:event|listen", "plugin:event|unlisten"}) {
        // Permission is tied to the window label "main", the same label that call_raw puts in the
        // origin of its messages.
        context.permissions.allowed[name] = {{.context = {}, .windows = {"main"}, .webviews = {}}};
    }
    return context;
}

// `message` lacks the frame key; the top frame's bridge adds it to every call.
std::string from_top_frame(std::string_view message) {
    // Needs a well-formed JSON object to add the key to, so tests of broken text cannot go through
    // here.
    auto parsed = Json::parse(message);
    parsed["frameKey"] = frame_key();
    return parsed.dump();
}

// The outcome is copied as soon as handle_message returns, so an answer has to be given by then;
// an unsettled call reads as ok false with a null value. main_frame is false even for calls that
// are expected to succeed, so it is the key in the message that marks the top frame.
Outcome call_raw(const App& app, std::string_view message) {
    auto outcome = std::make_shared<Outcome>();
    app.handle_message(message, {.url = own_page, .main_frame = false, .window = "main"},
                       testing::recording_resolver(outcome));
    return *outcome;
}

Outcome call(const App& app, std::string_view message) { return call_raw(app, from_top_frame(message)); }

TEST(App, SetsUpPluginsInOrderThenRunsTheSetupCallback) {
    std::vector<std::string> order;
    auto plugin = [&](std::string name) {
        // name is captured by value because the factory's parameter is gone when start() runs the
        // setup; order is shared by reference so that the plugins append to one list.
        return Plugin{.name = name, .setup = [&order, name](App&) -> std::expected<void, std::string> {
                          order.push_back(name);
                          return {};
                      }};
    };
    AppBuilder builder;
    builder.plugin(plugin("opener")).plugin(plugin("process")).setup([&](App&) -> std::expected<void, std::string> {
        order.push_back("setup");
        return {};
    });
    FakePage page;
    App app(std::move(builder), test_context(), page.link);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(order, (std::vector<std::string>{"opener", "process", "setup"}));
}

TEST(App, AFailingSetupEndsStartUpWithItsText) {
    bool later_ran = false;
    AppBuilder builder;
    builder.plugin({.name = "opener",
                    .setup = [](App&) -> std::expected<void, std::string> { return std::unexpected("no opener"); }});
    builder.setup([&](App&) -> std::expected<void, std::string> {
        later_ran = true;
        return {};
    });
    FakePage page;
    App app(std::move(builder), test_context(), page.link);
    const auto started = app.start();
    ASSERT_FALSE(started);
    // Looks for the plugin's text inside the error, which leaves room for other words around it.
    EXPECT_NE(started.error().find("no opener"), std::string::npos);
    EXPECT_FALSE(later_ran);
}

TEST(App, AnswersTheVersionAndRejectsMalformedMessages) {
    FakePage page;
    App app(AppBuilder{}, test_context(), page.link);

    const auto version = call(app, R"({"cmd":"plugin:app|version","args":{}})");
    EXPECT_TRUE(version.ok);
    EXPECT_EQ(version.value, "0.2.19");

    // In turn: empty text, text that is not JSON, an array, a missing cmd and a cmd that is no
    // string. None carries a frame key, yet the answer is not the ACL refusal, so the shape is
    // judged before the key.
    for (const auto* message : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":5})"}) {
        const auto outcome = call_raw(app, message);
        EXPECT_FALSE(outcome.ok) << message;
        EXPECT_EQ(outcome.value, "invalid IPC message") << message;
    }
}

TEST(App, RefusesMessagesCutByANulOrNestedTooDeepAndAnswersTheNext) {
    FakePage page;
    App app(AppBuilder{}, test_context(), page.link);
    // Built as text: parsing them to add the frame key is what must not happen.
    const auto version_call = [](const std::string& args) {
        return R"({"frameKey":")" + std::string(frame_key()) + R"(","cmd":"plugin:app|version","args":)" + args + "}";
    };
    // The message object and its args add two levels to the depth given here. So nested(254) makes
    // 256 levels and is still answered, while nested(255) makes 257 and is refused.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The NULs are built with an explicit length, because a plain "\0" literal would convert to an
    // empty string and the case would test nothing.
    const std::pair<std::string, bool> cases[] = {
        {version_call(R"({"with":)" + nested(100000) + "}"), false},
        {version_call(R"({"with":)" + nested(255) + "}"), false},  // 257 levels with the message and its args
        {version_call(R"({"with":)" + nested(254) + "}"), true},
        {version_call(R"({"with":")" + std::string(1000, '[') + R"("})"), true},  // inside a string they are text
        {version_call(R"({"with":"\"[[[["})"), true},
        {version_call("{}") + std::string("\0", 1) + "junk", false},
        {version_call(R"({"with":"a)" + std::string("\0", 1) + R"(b"})"), false},
    };
    for (const auto& [message, answered] : cases) {
        // Cut to 120 characters because the first message alone holds 200000 brackets.
        SCOPED_TRACE(message.substr(0, 120));
        const auto outcome = call_raw(app, message);
        EXPECT_EQ(outcome.ok, answered);
        EXPECT_EQ(outcome.value, answered ? Json("0.2.19") : Json("invalid IPC message"));
    }
}

TEST(App, OnlyCallsCarryingTheTopFramesKeyAreAnswered) {
    FakePage page;
    App app(AppBuilder{}, test_context(), page.link);
    // The bridge script carries the key as a quoted string, which is how the page's own calls come
    // to have it.
    EXPECT_NE(bridge_script().find('"' + std::string(frame_key()) + '"'), std::string::npos);

    // A missing, a wrong and a null key all get the same text as a command that is not permitted,
    // so the answer does not tell a caller that the key was the reason.
    const auto refused = Json("Command plugin:app|version not allowed by ACL");
    EXPECT_EQ(call_raw(app, R"({"cmd":"plugin:app|version"})").value, refused);
    EXPECT_EQ(call_raw(app, R"({"cmd":"plugin:app|version","frameKey":"0123"})").value, refused);
    EXPECT_EQ(call_raw(app, R"({"cmd":"plugin:app|version","frameKey":null})").value, refused);
    EXPECT_EQ(call(app, R"({"cmd":"plugin:app|version"})").value, "0.2.19");
}

TEST(App, EventsReachEveryListenerWithThePayloadAlone) {
    FakePage page;
    App app(AppBuilder{}, test_context(), page.link);

    // The handler numbers name callbacks in the page. Two listeners share one event and the third
    // has another, so an emit must produce two scripts, in the order of registration.
    const auto first =
        call(app, R"({"cmd":"plugin:event|listen","args":{"event":"tollan://installing","handler":11}})");
    const auto second =
        call(app, R"({"cmd":"plugin:event|listen","args":{"event":"tollan://installing","handler":12}})");
    call(app, R"({"cmd":"plugin:event|listen","args":{"event":"tollan://updated","handler":13}})");
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);

    app.emit("tollan://installing", Json::array({"claude"}));
    EXPECT_EQ(*page.scripts, (std::vector<std::string>{
                                 R"(window.__QUILL_INTERNALS__.runCallback(11, ["claude"]);)",
                                 R"(window.__QUILL_INTERNALS__.runCallback(12, ["claude"]);)",
                             }));

    page.scripts->clear();
    // unlisten takes the id that listen answered with, not the handler number. It removes the
    // first listener, and handler 12 must still be called afterwards.
    const auto unlisten =
        call(app, R"({"cmd":"plugin:event|unlisten","args":{"event":"tollan://installing","eventId":)" +
                      first.value.dump() + "}}");
    EXPECT_TRUE(unlisten.ok);
    app.emit("tollan://installing", Json::array({"codex"}));
    EXPECT_EQ(*page.scripts, (std::vector<std::string>{R"(window.__QUILL_INTERNALS__.runCallback(12, ["codex"]);)"}));

    // A record arrives with its fields in the order it wrote them, not sorted.
    page.scripts->clear();
    // Sorted keys would put "failed" first, so the expected text shows that the written order
    // survives. The one-element {"codex"} becomes a JSON array.
    app.emit(
        "tollan://updated",
        OrderedJson{{"installed", {"codex"}}, {"updated", OrderedJson::array()}, {"failed", OrderedJson::array()}});
    EXPECT_EQ(*page.scripts,
              (std::vector<std::string>{
                  R"(window.__QUILL_INTERNALS__.runCallback(13, {"installed":["codex"],"updated":[],"failed":[]});)"}));

    page.scripts->clear();
    // Handler 13 is still registered at this point, so without this call the emit would add a
    // script.
    app.events().forget_all();
    app.emit("tollan://updated", Json::object());
    EXPECT_TRUE(page.scripts->empty());
}

TEST(App, ListenRejectsBadArguments) {
    FakePage page;
    App app(AppBuilder{}, test_context(), page.link);
    // In turn: no event name, an empty one, one with a space, a handler given as a string, and no
    // handler.
    for (const auto* args : {R"({"handler":1})", R"({"event":"","handler":1})", R"({"event":"a b","handler":1})",
                             R"({"event":"x","handler":"1"})", R"({"event":"x"})"}) {
        const auto outcome = call(app, std::string(R"({"cmd":"plugin:event|listen","args":)") + args + "}");
        EXPECT_FALSE(outcome.ok) << args;
    }
}

}  // namespace
}  // namespace quill::shell
