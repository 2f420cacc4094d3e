/*
 * Exercises command rows, which pair a name with a body and typed argument readers, through the
 * handler that command_handler builds from them. Call plays the shell's side: send hands the
 * handler a CommandCall, the resolver fulfils a promise, and answer takes the result from its
 * future. Synchronous rows answer before send returns; task and blocking rows run on a Runtime, so
 * their tests compare thread ids as well. A Call is good for one send and one answer, because its
 * promise and future each serve once.
 */
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/runtime/notifier.h"
#include "platform/shell/registry.h"

namespace quill::shell {
namespace {

using namespace std::chrono_literals;

// thread is the one the resolver ran on; expected values in the tables below leave it at its
// default, and it is not compared there.
struct Answer {
    bool ok = false;
    Json value;
    std::thread::id thread = {};
};

// One call as the shell makes it, with the answer caught for the test.
class Call {
public:
    explicit Call(std::string name, Json args = Json::object()) : name_(std::move(name)), args_(std::move(args)) {}

    // True when the handler took the call.
    bool send(const CommandHandler& handler) {
        // The resolver and the channel capture this, so the Call has to outlive the handler's
        // task; waiting in answer() before it goes out of scope ensures that.
        CommandCall call{
            .name = name_,
            .args = args_,
            .resolver = Resolver([this](bool ok, Json value) {
                answer_.set_value({ok, std::move(value), std::this_thread::get_id()});
            }),
            .origin = {},
            .open_channel =
                [this](std::uint64_t id) {
                    return Channel(id, [this](std::uint64_t callback_id, Json envelope) {
                        posted_.emplace_back(callback_id, std::move(envelope));
                    });
                },
        };
        const bool handled = handler(call);
        // Checked before the call is dropped: a dropped resolver settles by itself.
        answered_in_handler_ = answered();
        return handled;
    }

    bool answered_in_handler() const { return answered_in_handler_; }
    // Blocks until the resolver has run, and works once per Call, since get() empties the future.
    Answer answer() { return future_.get(); }
    const std::vector<std::pair<std::uint64_t, Json>>& posted() const { return posted_; }

private:
    bool answered() const { return future_.wait_for(0s) == std::future_status::ready; }

    std::string name_;
    Json args_;
    std::promise<Answer> answer_;
    // Must stay below answer_: members are initialised in declaration order, and this one takes
    // its future from the promise.
    std::future<Answer> future_ = answer_.get_future();
    // Filled without a lock; read it after answer(), which orders the handler's earlier sends
    // before the read.
    std::vector<std::pair<std::uint64_t, Json>> posted_;
    bool answered_in_handler_ = false;
};

using Echo = std::expected<Json, std::string>;

// Rows of every argument type, each body echoing what it received.
std::vector<CommandRow> echo_rows() {
    return {
        sync_command(
            "read_text", [](std::string path) -> Echo { return path; }, arg::Text{"path"}),
        sync_command(
            "write_text",
            [](std::string path, std::string content, bool executable) -> Echo {
                return Json{{"path", path}, {"content", content}, {"executable", executable}};
            },
            arg::Text{"path"}, arg::Text{"content"}, arg::Flag{"executable"}),
        sync_command(
            "pool_load",
            [](std::string exam, std::int64_t part) -> Echo {
                return Json{{"examId", exam}, {"part", part}};
            },
            arg::Text{"examId"}, arg::Integer{"part"}),
        sync_command(
            "wait_callback",
            [](std::uint16_t port, std::optional<std::uint64_t> timeout) -> Echo {
                return Json{{"port", port}, {"timeoutSecs", timeout ? Json(*timeout) : Json(nullptr)}};
            },
            arg::Port{"port"}, arg::OptionalCount{"timeoutSecs"}),
        sync_command(
            "exec",
            [](std::optional<std::string> model, std::vector<std::string> tools) -> Echo {
                return Json{{"model", model ? Json(*model) : Json(nullptr)}, {"allowedTools", tools}};
            },
            arg::OptionalText{"model"}, arg::TextList{"allowedTools"}),
    };
}

// An empty missing_key marks a case that must succeed; otherwise the key names the argument the
// error must mention, whether it was absent or of the wrong type.
struct ArgumentCase {
    std::string command;
    Json args;
    Json result;              // when the body is reached
    std::string missing_key;  // when an argument error is expected instead
};

TEST(CommandRegistry, ReadsArgumentsByKeyAndType) {
    // One above the largest std::int64_t, 9223372036854775807, so it is a whole number that still
    // does not fit.
    const Json big = Json::parse("9223372036854775808");
    // Unknown keys are ignored, and null is refused for a required argument. Types are not
    // converted: 0 is no flag, "5" and 5.5 are no integers. A port must fit std::uint16_t, so
    // 70000 fails and 0 passes. Optional arguments may be left out but are checked when present:
    // timeoutSecs -5 is refused, and exec with no arguments complains of allowedTools, not model.
    const ArgumentCase cases[] = {
        {"read_text", Json::object(), {}, "path"},
        {"read_text", {{"path", nullptr}}, {}, "path"},
        {"read_text", {{"path", 5}}, {}, "path"},
        {"read_text", Json::array(), {}, "path"},
        {"read_text", {{"path", "a.txt"}, {"unread", true}}, "a.txt", ""},
        {"write_text", {{"path", "a"}, {"content", "x"}}, {}, "executable"},
        {"write_text", {{"content", "x"}}, {}, "path"},  // the first failing argument in row order
        {"write_text", {{"path", "a"}, {"content", ""}, {"executable", 0}}, {}, "executable"},
        {"pool_load", {{"examId", "toeic-lr"}, {"part", "5"}}, {}, "part"},
        {"pool_load", {{"examId", "toeic-lr"}, {"part", 5.5}}, {}, "part"},
        {"pool_load", {{"examId", "toeic-lr"}, {"part", big}}, {}, "part"},
        {"pool_load", {{"examId", "toeic-lr"}, {"part", 5}}, {{"examId", "toeic-lr"}, {"part", 5}}, ""},
        {"pool_load", {{"examId", "toeic-lr"}, {"part", -3}}, {{"examId", "toeic-lr"}, {"part", -3}}, ""},
        {"wait_callback", {{"port", 53917}}, {{"port", 53917}, {"timeoutSecs", nullptr}}, ""},
        {"wait_callback", {{"port", 0}, {"timeoutSecs", 30}}, {{"port", 0}, {"timeoutSecs", 30}}, ""},
        {"wait_callback", {{"port", 70000}}, {}, "port"},
        {"wait_callback", {{"port", -1}}, {}, "port"},
        {"wait_callback", {{"port", 80}, {"timeoutSecs", -5}}, {}, "timeoutSecs"},
        {"exec", Json::object(), {}, "allowedTools"},
        {"exec", {{"allowedTools", Json::array()}}, {{"model", nullptr}, {"allowedTools", Json::array()}}, ""},
        {"exec", {{"allowedTools", {"Read", 3}}}, {}, "allowedTools"},
        {"exec", {{"model", 7}, {"allowedTools", Json::array()}}, {}, "model"},
    };
    const auto handler = command_handler(echo_rows());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        Call call(c.command, c.args);
        // True even for bad arguments: a matching name means the call was taken, and the error
        // travels through the resolver.
        ASSERT_TRUE(call.send(handler));
        ASSERT_TRUE(call.answered_in_handler());
        const auto answer = call.answer();
        if (c.missing_key.empty()) {
            EXPECT_TRUE(answer.ok);
            EXPECT_EQ(answer.value, c.result);
        } else {
            EXPECT_FALSE(answer.ok);
            ASSERT_TRUE(answer.value.is_string());
            const auto text = answer.value.get<std::string>();
            // Pins the two names in the message and leaves the rest of the wording free.
            EXPECT_NE(text.find("`" + c.missing_key + "`"), std::string::npos) << text;
            EXPECT_NE(text.find("`" + c.command + "`"), std::string::npos) << text;
        }
    }
}

TEST(CommandRegistry, MatchesWholeNamesExactly) {
    const auto handler = command_handler({
        sync_command(
            "greet", [](std::string name) -> Echo { return "Hello, " + name; }, arg::Text{"name"}),
        sync_command(
            "greet_all", [](std::string name) -> Echo { return "Hello, all " + name; }, arg::Text{"name"}),
    });
    for (const std::string name : {"Greet", "greet ", " greet", "gree", "greetings", "", "plugin:app|version"}) {
        Call call(name, {{"name", "Ada"}});
        EXPECT_FALSE(call.send(handler)) << name;
        // No row touched the resolver; it settles with an error when send drops the CommandCall,
        // so answer() does not hang.
        EXPECT_FALSE(call.answer().ok) << name;
    }
    Call call("greet", {{"name", "Ada"}});
    ASSERT_TRUE(call.send(handler));
    const auto answer = call.answer();
    EXPECT_TRUE(answer.ok);
    EXPECT_NE(answer.value.get<std::string>().find("Ada"), std::string::npos);
}

TEST(CommandRegistry, BodyErrorsPassUnchanged) {
    // Three ways out of a void body: a returned error passes as it is, an exception is caught and
    // its what() text becomes the error, and success answers null.
    const auto handler = command_handler({
        sync_command("fails", []() -> std::expected<void, std::string> { return std::unexpected("disk full"); }),
        sync_command("throws", []() -> std::expected<void, std::string> { throw std::runtime_error("out of memory"); }),
        sync_command("nothing", []() -> std::expected<void, std::string> { return {}; }),
    });
    const std::pair<std::string, Answer> cases[] = {
        {"fails", {false, "disk full"}},
        {"throws", {false, "out of memory"}},
        {"nothing", {true, nullptr}},
    };
    for (const auto& [name, expected] : cases) {
        Call call(name);
        ASSERT_TRUE(call.send(handler));
        const auto answer = call.answer();
        EXPECT_EQ(answer.ok, expected.ok) << name;
        EXPECT_EQ(answer.value, expected.value) << name;
    }
}

// name is taken by value so that the coroutine frame owns it while the wait is suspended; release
// is only pointed to and must outlive the task.
asio::awaitable<std::expected<std::string, std::string>> wait_for_release(const runtime::Notifier* release,
                                                                          std::string name) {
    co_await release->wait();
    co_return "released " + name;
}

TEST(CommandRegistry, TaskRowsAnswerLaterFromTheRuntime) {
    runtime::Runtime runtime(2, 1);
    runtime::Notifier release(runtime.executor());
    // The lambda itself is no coroutine. It reads its capture at once and passes a pointer on, so
    // nothing depends on the closure after the first suspension.
    const auto handler = command_handler({task_command(
        runtime, "wait", [&release](std::string name) { return wait_for_release(&release, name); },
        arg::Text{"name"})});

    Call waiting("wait", {{"name", "Ada"}});
    ASSERT_TRUE(waiting.send(handler));
    // The body cannot finish before notify() below, so this check does not race with the workers.
    EXPECT_FALSE(waiting.answered_in_handler());
    release.notify();
    const auto answer = waiting.answer();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, "released Ada");
    EXPECT_NE(answer.thread, std::this_thread::get_id());

    Call missing("wait");
    ASSERT_TRUE(missing.send(handler));
    const auto error = missing.answer();
    EXPECT_FALSE(error.ok);
    EXPECT_NE(error.value.get<std::string>().find("`name`"), std::string::npos);
}

TEST(CommandRegistry, BlockingRowsRunTheBodyOnThePool) {
    runtime::Runtime runtime(1, 1);
    // Written on the pool thread and read here after answer(), whose future orders the two, so it
    // needs no lock.
    std::thread::id body_thread;
    const auto handler =
        command_handler({blocking_command(runtime, "scan", [&body_thread]() -> std::expected<bool, std::string> {
            body_thread = std::this_thread::get_id();
            return true;
        })});
    Call call("scan");
    ASSERT_TRUE(call.send(handler));
    const auto answer = call.answer();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, true);
    // Answered from the worker that awaited the pool, not from the pool thread itself.
    EXPECT_NE(body_thread, std::this_thread::get_id());
    EXPECT_NE(body_thread, answer.thread);
}

TEST(CommandRegistry, ChannelArgumentsOpenTheCallersChannel) {
    const auto handler = command_handler({sync_command(
        "progress",
        [](Channel progress) -> std::expected<void, std::string> {
            progress.send("準備中");
            return {};
        },
        arg::Channel{"onProgress"})});

    Call call("progress", {{"onProgress", {{channel_reference_key, 7}}}});
    ASSERT_TRUE(call.send(handler));
    EXPECT_TRUE(call.answer().ok);
    // Stops the test before front(), which is undefined on an empty vector.
    ASSERT_FALSE(call.posted().empty());
    EXPECT_EQ(call.posted().front().first, 7u);

    // A bare id, an object without the reference key and an id given as a string: each is taken by
    // the row and refused.
    for (const Json& bad : {Json(7), Json::object(), Json{{channel_reference_key, "7"}}}) {
        Call wrong("progress", {{"onProgress", bad}});
        ASSERT_TRUE(wrong.send(handler));
        EXPECT_FALSE(wrong.answer().ok) << bad.dump();
    }
}

}  // namespace
}  // namespace quill::shell
