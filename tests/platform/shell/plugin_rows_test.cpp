// Plug-in commands declared as command rows: the page's call travels through the app's
// permission check and plug-in route to the row, which reads typed arguments, streams on
// the caller's channel and answers from a task; every plug-in words argument errors alike.

#include <future>

#include <gtest/gtest.h>

#include "fake_page.h"
#include "platform/runtime/runtime.h"
#include "platform/shell/app.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/opener_plugin.h"
#include "platform/shell/registry.h"

namespace quill::shell {
namespace {

using testing::FakePage;
using testing::Outcome;

// Both parameters are taken by value, so they live in the coroutine frame and stay valid across
// suspensions. With up_to at 0 the loop sends nothing and only the end goes out.
asio::awaitable<std::expected<std::uint64_t, std::string>> count_up(std::uint64_t up_to, Channel progress) {
    for (std::uint64_t step = 1; step <= up_to; ++step) progress.send(std::to_string(step));
    progress.close();
    co_return up_to;
}

// "tally": count {upTo, onEvent} sends 1..upTo on the channel and answers upTo.
Plugin tally_plugin(runtime::Runtime& runtime) {
    // Readers fill the body's parameters by position: "upTo" becomes up_to and "onEvent" becomes
    // progress, so their order must follow count_up's signature.
    return Plugin{
        .name = "tally",
        .setup = {},
        .handle = command_handler({
            task_command(runtime, "count", count_up, arg::Count{"upTo"}, arg::Channel{"onEvent"}),
        }),
    };
}

// Grants each command to window "main" on the application's own pages, which is where call() sends
// from.
Context permitting(std::initializer_list<const char*> commands) {
    Context context{.identifier = "com.quillmere.vale", .version = "0.2.19"};
    for (const auto* name : commands) {
        context.permissions.allowed[name] = {{.context = {}, .windows = {"main"}, .webviews = {}}};
    }
    return context;
}

// Waits for the answer, which a task gives from a worker thread.
Outcome call(const App& app, Json message) {
    // The origin below has main_frame = false, which admit_call refuses when judged by itself, so
    // the message also carries the key from frame_key().
    message["frameKey"] = frame_key();
    // Shared with the resolver's lambda, because get() below can return while the worker is still
    // inside set_value; the lambda's reference keeps the promise alive until then.
    auto answer = std::make_shared<std::promise<Outcome>>();
    auto future = answer->get_future();
    app.handle_message(message.dump(), {.url = "vale://localhost/index.html", .main_frame = false, .window = "main"},
                       Resolver([answer](bool ok, Json value) {
                           answer->set_value({.settled = true, .ok = ok, .value = std::move(value)});
                       }));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

TEST(PluginRows, ATaskRowReadsItsArgumentsAndStreamsOnTheCallersChannel) {
    // Declared first so that it is destroyed last: the plug-in's row is built on a reference to
    // it.
    runtime::Runtime runtime(2, 1);
    FakePage page;
    AppBuilder builder;
    builder.plugin(tally_plugin(runtime));
    App app(std::move(builder), permitting({"plugin:tally|count"}), page.link);
    ASSERT_TRUE(app.start());

    const auto counted =
        call(app, {{"cmd", "plugin:tally|count"}, {"args", {{"upTo", 2}, {"onEvent", {{channel_reference_key, 9}}}}}});
    ASSERT_TRUE(counted.ok) << counted.value;
    EXPECT_EQ(counted.value, 2);
    // count_up sends before it returns, so the scripts are there once the answer is. For upTo 2
    // the messages take index 0 and 1, and close() sends the end marker with the next index, 2.
    EXPECT_EQ(*page.scripts, (std::vector<std::string>{
                                 callback_script(9, Json{{"index", 0}, {"message", "1"}}),
                                 callback_script(9, Json{{"index", 1}, {"message", "2"}}),
                                 callback_script(9, Json{{"index", 2}, {"end", true}}),
                             }));

    page.scripts->clear();
    // A string is not converted to a number. The argument fails before the body runs, so the
    // channel stays silent.
    const auto refused = call(
        app, {{"cmd", "plugin:tally|count"}, {"args", {{"upTo", "2"}, {"onEvent", {{channel_reference_key, 9}}}}}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "invalid argument `upTo` for command `count`: expected a whole number from 0, got string");
    EXPECT_TRUE(page.scripts->empty());
}

TEST(PluginRows, EveryPluginWordsArgumentErrorsAlike) {
    runtime::Runtime runtime(1, 1);
    FakePage page;
    AppBuilder builder;
    // Nothing adds an event plug-in here, yet plugin:event|listen answers below, so the app
    // supplies that one itself.
    builder.plugin(opener_plugin("/bin/true")).plugin(tally_plugin(runtime));
    App app(std::move(builder),
            permitting({"plugin:event|listen", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
                        "plugin:tally|count"}),
            page.link);
    ASSERT_TRUE(app.start());

    // The message names the argument and the command without its plug-in prefix. A wrong number is
    // shown by value ("got 5"), a string or array by type alone, and an absent argument reads
    // "missing or null".
    const std::pair<Json, std::string> cases[] = {
        {{{"cmd", "plugin:event|listen"}, {"args", {{"event", "a b"}, {"handler", 1}}}},
         "invalid argument `event` for command `listen`: expected an event name, got string"},
        {{{"cmd", "plugin:event|listen"}, {"args", {{"event", "x"}, {"handler", -1}}}},
         "invalid argument `handler` for command `listen`: expected a whole number from 0, got -1"},
        {{{"cmd", "plugin:opener|open_url"}, {"args", {{"url", 5}}}},
         "invalid argument `url` for command `open_url`: expected a string, got 5"},
        {{{"cmd", "plugin:opener|reveal_item_in_dir"}, {"args", {{"paths", Json::array()}}}},
         "invalid argument `paths` for command `reveal_item_in_dir`: expected a list of paths, got array"},
        {{{"cmd", "plugin:tally|count"}, {"args", {{"upTo", 1}}}},
         "invalid argument `onEvent` for command `count`: missing or null"},
    };
    for (const auto& [message, error] : cases) {
        const auto outcome = call(app, message);
        EXPECT_FALSE(outcome.ok) << message;
        EXPECT_EQ(outcome.value, error) << message;
    }
}

}  // namespace
}  // namespace quill::shell
