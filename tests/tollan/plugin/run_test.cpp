// The `run` command as a caller that the permission table grants it sees it: the job
// and its arguments read by the bridge, the place, the registry check, the events on
// the channel and the answer or the error object.

#include <future>
#include <thread>

#include "platform/shell/app.h"
#include "platform/shell/bridge_script.h"
#include "tests/platform/shell/fake_page.h"
#include "tests/tollan/run/tool_fixture.h"
#include "tollan/plugin/plugin.h"

namespace quill::tollan::plugin {
namespace {

using namespace run::testing;
using shell::Json;

constexpr const char* identifier = "com.quillmere.run-test";

// A caller that is granted `run`, which the application's own window never is.
shell::Context granted_context() {
    // `call()` sends the same `plugin:tollan|run` as its `cmd` and names `main` as its window. A
    // change to either string here needs the same change there.
    shell::Context context{.identifier = identifier, .product_name = "Quillmere Vale", .version = "0.2.19"};
    context.permissions.allowed["plugin:tollan|run"] = {{.context = {}, .windows = {"main"}, .webviews = {}}};
    return context;
}

// The messages of channel 9, in the order they were sent.
std::vector<std::string> channel_messages(const std::vector<std::string>& scripts) {
    // Each script that opens with the callback of channel 9 carries one JSON envelope. The prefix
    // is cut off in front and two closing characters at the end, and what remains must parse.
    // Scripts of other callbacks are passed over, and so are envelopes without a `message`.
    // Reading the message as a string makes the helper throw if an event is sent as a bare object.
    std::vector<std::string> messages;
    for (const auto& script : scripts) {
        const std::string prefix = "window.__QUILL_INTERNALS__.runCallback(9, ";
        if (!script.starts_with(prefix)) continue;
        const auto envelope = Json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
        if (envelope.contains("message")) messages.push_back(envelope["message"].get<std::string>());
    }
    return messages;
}

// Builds a whole app around the plugin and talks to it as the page would, through a message and an
// answer. Scripts for the page are collected in `scripts_`, so a test can compare both the answer
// and the events that came before it.
class RunCommand : public JobTest {
protected:
    // `receiver_gone_` is read here, once, so a derived fixture has to set it before `SetUp` runs.
    void SetUp() override {
        // A receiver that fails: every event delivered to the page throws.
        auto evaluate = receiver_gone_ ? shell::PageLink::Evaluate([](const std::string& script) {
            // Scripts without a message pass without a throw, and this branch records nothing, so
            // `scripts_` stays empty in a fixture whose receiver is gone.
            if (script.find(R"("message":)") != std::string::npos) throw std::runtime_error("page gone");
        })
                                       : shell::PageLink::Evaluate([scripts = scripts_](const std::string& script) {
                                             // The lambda holds its own reference to the list, so
                                             // a script that arrives late still has a list to be
                                             // written to.
                                             scripts->push_back(script);
                                         });
        shell::PageLink link(std::make_shared<shell::testing::ImmediateMainThread>(), std::move(evaluate));
        shell::AppBuilder builder;
        // `local` and `notes` are the two place names that the cases below count as known. The
        // tools come from the fake store, so no real CLI is started.
        builder.plugin(Builder()
                           .store_dir(fake_store())
                           .place("local", workdir_)
                           .place("notes", folder_.path() / "notes")
                           .image_dir(folder_.path() / "images")
                           .upkeep_interval(std::nullopt)
                           .build(runtime_));
        // The app is held in an optional because its parts exist only once `SetUp` has built them.
        // If `start()` fails, the assertion ends the set-up and the test body is not run.
        app_.emplace(std::move(builder), granted_context(), link);
        ASSERT_TRUE(app_->start());
    }

    // The answer as the page gets it: ok and value, or the error.
    std::string call(Json args) {
        // The frame key is taken from the shell itself, so the message carries the key the app
        // knows.
        Json message{{"cmd", "plugin:tollan|run"}, {"args", std::move(args)}, {"frameKey", shell::frame_key()}};
        // The promise is shared because it cannot be copied, while the resolver's lambda may have
        // to be. A promise takes one value: a second answer to the same message would throw from
        // `set_value`.
        auto answer = std::make_shared<std::promise<std::string>>();
        auto future = answer->get_future();
        app_->handle_message(message.dump(),
                             {.url = "vale://localhost/index.html", .main_frame = true, .window = "main"},
                             shell::Resolver([answer](bool ok, shell::OrderedJson value) {
                                 answer->set_value(shell::answer_text(ok, std::move(value)));
                             }));
        // The answer may come from another thread, so the test waits for it. A wait of more than
        // 120 seconds is marked as a failure.
        EXPECT_EQ(future.wait_for(120s), std::future_status::ready);
        return future.get();
    }

    // The id 9 must match the prefix in `channel_messages`, or the events would be sent but not
    // found.
    static Json channel() { return Json{{shell::channel_reference_key, 9}}; }

    // The order of these members matters. `data_home_` is built from the path of `home_`, so the
    // folder comes first. `app_` comes last and is therefore destroyed first, while the folder,
    // the environment variable and the script list still exist.
    TempFolder home_;
    ScopedEnv data_home_{"XDG_DATA_HOME", (home_.path() / "data").string()};
    bool receiver_gone_ = false;
    std::shared_ptr<std::vector<std::string>> scripts_ = std::make_shared<std::vector<std::string>>();
    std::optional<shell::App> app_;
};

// The reply has eight characters and arrives as a single delta. The answer repeats the text in
// full, so a page that ignored the events would still have it.
TEST_F(RunCommand, AChatSendsEachEventAsAJsonStringAndAnswersTheReply) {
    ScopedEnv reply("FAKE_CLAUDE_REPLY", "Hi there");
    ScopedEnv session("FAKE_CLAUDE_SESSION", "s-1");
    const Json job = Json::parse(R"({"task":"text","ai":"claude","request":{"prompt":"hello"}})");
    EXPECT_EQ(call({{"job", job}, {"onEvent", channel()}}),
              R"({"ok":true,"value":{"sessionId":"s-1","text":"Hi there"}})");
    EXPECT_EQ(channel_messages(*scripts_),
              (std::vector<std::string>{
                  R"({"kind":"stage","stage":"generating"})",
                  R"({"kind":"delta","text":"Hi there"})",
                  R"({"cacheReadTokens":5,"cacheWriteTokens":6,"inputTokens":12,"kind":"usage","outputTokens":34})",
              }));
}

// The flag is set in the constructor because googletest calls `SetUp` after construction. Set any
// later, it would leave the recording receiver in place.
class RunWithoutReceiver : public RunCommand {
protected:
    RunWithoutReceiver() { receiver_gone_ = true; }
};

// The answer is the same as in the chat test above, although each event throws on its way to the
// page: a failed delivery must not end the job or change its result.
TEST_F(RunWithoutReceiver, TheJobStillAnswers) {
    ScopedEnv reply("FAKE_CLAUDE_REPLY", "Hi there");
    ScopedEnv session("FAKE_CLAUDE_SESSION", "s-1");
    const Json job = Json::parse(R"({"task":"text","ai":"claude","request":{"prompt":"hello"}})");
    EXPECT_EQ(call({{"job", job}, {"onEvent", channel()}}),
              R"({"ok":true,"value":{"sessionId":"s-1","text":"Hi there"}})");
}

// Several cases hold two faults at once, and the answer shows which check comes first. An unknown
// AI in an unknown place gives `place_unknown`, so the place is checked before the AI. Place names
// are compared with their case, `Local` is not `local`, and an empty name is unknown too, while
// null is accepted. A stop is also refused for a wrong place, but a stop for an id that no job
// holds succeeds with null.
TEST_F(RunCommand, RefusalsComeInTheirOrder) {
    struct Case {
        const char* job;
        Json place;
        std::string answer;
    };
    const std::vector<Case> cases{
        {R"({"task":"stop"})", nullptr, "invalid argument `job` for command `run`: missing field `runId`"},
        {R"({"ai":"claude"})", nullptr, "invalid argument `job` for command `run`: missing field `task`"},
        {R"({"task":"status","ai":"nope"})", "nowhere",
         R"({"error":{"code":"place_unknown","place":"nowhere"},"ok":false})"},
        {R"({"task":"status","ai":"claude"})", "", R"({"error":{"code":"place_unknown","place":""},"ok":false})"},
        {R"({"task":"stop","runId":"x"})", "Local", R"({"error":{"code":"place_unknown","place":"Local"},"ok":false})"},
        {R"({"task":"models","ai":"claude"})", nullptr,
         R"({"error":{"ai":"claude","code":"task_unsupported","task":"models"},"ok":false})"},
        {R"({"task":"status","ai":"Claude"})", "notes", R"({"error":{"ai":"Claude","code":"ai_unknown"},"ok":false})"},
        {R"({"task":"image","ai":"chatgpt","request":{"prompt":"x","runId":"a_b"}})", nullptr,
         R"({"error":{"code":"run_id_invalid"},"ok":false})"},
        {R"({"task":"stop","runId":"nobody","ai":"claude"})", "notes", R"({"ok":true,"value":null})"},
    };
    for (const auto& c : cases) {
        const auto answer = call({{"job", Json::parse(c.job)}, {"place", c.place}, {"onEvent", channel()}});
        // Argument errors carry a plain string under `error`, where the other refusals carry an
        // object with a `code`. Their text goes on after the part listed here, so only the
        // beginning is compared.
        if (c.answer.starts_with("invalid")) {
            EXPECT_TRUE(answer.starts_with(R"({"error":")" + c.answer)) << answer;
        } else {
            EXPECT_EQ(answer, c.answer) << c.job;
        }
    }
    // The channel is required of every job, also of those that send nothing.
    const auto without = call({{"job", Json::parse(R"({"task":"stop","runId":"x"})")}});
    EXPECT_TRUE(without.starts_with(R"({"error":"invalid argument `onEvent` for command `run`)")) << without;
}

// Two calls are open at the same time, and each gets its own answer: null for the stop, the
// `stopped` error for the job it ended.
TEST_F(RunCommand, AStopJobEndsTheRunningJobUnderItsId) {
    ScopedEnv mode("FAKE_CLAUDE_MODE", "hang-after-init");
    ScopedEnv helper("FAKE_CLAUDE_CHILD_PID_FILE", child_pid_file_.string());
    const Json job = Json::parse(R"({"task":"text","ai":"claude","request":{"prompt":"long","runId":"chat-1"}})");
    // `call()` blocks until its answer is there, so the long job needs a thread of its own while
    // this one sends the stop.
    auto running = std::async(std::launch::async, [&] { return call({{"job", job}, {"onEvent", channel()}}); });
    // The pid comes from a file that the fake CLI's child process leaves, so a valid one shows
    // that the job is under way before the stop is sent.
    const pid_t grandchild = read_pid(child_pid_file_);
    ASSERT_GT(grandchild, 0);

    EXPECT_EQ(call({{"job", Json{{"task", "stop"}, {"runId", "chat-1"}}}, {"onEvent", channel()}}),
              R"({"ok":true,"value":null})");
    EXPECT_EQ(running.get(), R"({"error":{"code":"stopped"},"ok":false})");
    // The process may disappear a little after the job has answered, so its end is polled for
    // instead of being checked once.
    EXPECT_TRUE(eventually([&] { return ended(grandchild); }));
}

}  // namespace
}  // namespace quill::tollan::plugin
