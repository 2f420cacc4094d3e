/*
 * Exercises the sign-in callback listener over real loopback TCP, checking both the raw bytes it
 * answers and the outcome its wait ends with. A typical fixture test spawns the wait on the
 * runtime's executor as a future, plays the browser from the test thread with blocking sockets,
 * and then collects the outcome. Starting a wait returns before the port is bound, so a test has
 * to see one answered request before it relies on the listener being there. The last test takes
 * the same path through the command table, where the call blocks and the browser needs a thread of
 * its own.
 */
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include "platform/runtime/runtime.h"
#include "src/commands.h"
#include "src/oauth/oauth_listener.h"
#include "tests/command_answer.h"

namespace quill::oauth {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;
using Outcome = std::expected<std::string, std::string>;

// Limit for the polling loops and for waits on a future. It is far above the 5 s default read
// limit, so running into it means something hangs, and the helpers then throw instead of stalling
// the run.
constexpr auto patience = 30s;

// Binding port 0 lets the system pick an unused port. The probe closes on return, which leaves the
// number for the listener to bind; nothing reserves it in between.
std::uint16_t free_port() {
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return probe.local_endpoint().port();
}

// Each call overwrites `error`, so the result is that of bind. reuse_address has to be set first:
// connections of a just finished exchange may linger on the port and would otherwise make bind
// fail although no one listens any more.
bool can_bind(std::uint16_t port) {
    asio::io_context io;
    tcp::acceptor acceptor(io);
    std::error_code error;
    acceptor.open(tcp::v4(), error);
    acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
    return !error;
}

// Connects (retrying while the listener is not bound yet), sends `request` and returns
// everything the listener answers before it closes.
std::string send_request(std::uint16_t port, const std::string& request) {
    asio::io_context io;
    tcp::socket socket(io);
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        std::error_code error;
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
        if (!error) break;
        // A socket whose connect failed is closed so that the next attempt opens a fresh one.
        socket.close();
        if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("listener never bound");
        std::this_thread::sleep_for(10ms);
    }
    // With nothing to send, closing the sending half tells the listener at once that no request
    // will come, while the receiving half stays open for its answer.
    if (request.empty()) {
        socket.shutdown(tcp::socket::shutdown_send);
    } else {
        asio::write(socket, asio::buffer(request));
    }
    std::string answer;
    std::error_code error;
    // Reads until the listener closes. That normal end also arrives as an error (eof), so `error`
    // is not examined and whatever came in is returned.
    asio::read(socket, asio::dynamic_buffer(answer), error);
    return answer;
}

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// Compared with the whole answer byte for byte, so a reordered header or an added body fails the
// tests.
constexpr std::string_view refusal = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

class OAuthListener : public ::testing::Test {
protected:
    runtime::Runtime runtime{2, 1};
    std::uint16_t port = free_port();

    // Returns as soon as the coroutine is spawned, possibly before the port is bound. Without
    // `timeout_secs` the wait gets no time limit argument, and `read_limit` bounds how long one
    // connection may stay silent.
    std::future<Outcome> start(std::optional<std::uint64_t> timeout_secs = std::nullopt,
                               std::chrono::steady_clock::duration read_limit = 5s) {
        return asio::co_spawn(runtime.executor(), wait_callback(port, timeout_secs, read_limit), asio::use_future);
    }

    // Takes the result out of the future, so it can be called once per wait.
    static Outcome finish(std::future<Outcome>& wait) {
        if (wait.wait_for(patience) != std::future_status::ready) throw std::runtime_error("wait never ended");
        return wait.get();
    }

    // Proves the wait is listening: another path is refused and the wait goes on.
    void expect_listening() { EXPECT_EQ(send_request(port, get("/favicon.ico")), refusal); }

    // Cancels until the wait hears it: a cancel sent before it listens is lost.
    static Outcome cancel_until_done(std::future<Outcome>& wait) {
        const auto give_up = std::chrono::steady_clock::now() + patience;
        // The 10 ms wait does two jobs: it spaces out the repeated cancels and notices when the
        // outcome has arrived.
        while (wait.wait_for(10ms) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("cancel never heard");
            (void)cancel_wait();
        }
        return wait.get();
    }
};

// The target is the second word of the first line. Tabs, repeated spaces and the three-byte wide
// space all separate words, and the version need not have arrived yet. The method must be exactly
// GET in capitals, and a line break ends the search, so "GET\r\n/auth/callback" has no target.
TEST(RequestTarget, TakesTheTargetOfAGetLineOnly) {
    struct Case {
        std::string_view received;
        std::optional<std::string> target;
    };
    const Case cases[] = {
        {"GET /auth/callback?code=abc HTTP/1.1\r\nHost: x\r\n\r\n", "/auth/callback?code=abc"},
        {"GET\t/auth/callback?code=abc\tHTTP/1.1\r\n", "/auth/callback?code=abc"},
        {"GET  /a%20b", "/a%20b"},
        {"GET\xE3\x80\x80/wide-space HTTP/1.1", "/wide-space"},
        {"GET /split-before-the-ver", "/split-before-the-ver"},
        {"POST /auth/callback?code=abc HTTP/1.1\r\n", std::nullopt},
        {"get /auth/callback?code=abc HTTP/1.1\r\n", std::nullopt},
        {"GET\r\n/auth/callback", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(http_request_target(c.received), c.target) << c.received;
}

TEST_F(OAuthListener, RefusesOtherRequestsAndReturnsTheCallbackTargetUndecoded) {
    auto wait = start();
    expect_listening();
    // The right path with the wrong method is refused too, and the wait goes on.
    EXPECT_EQ(send_request(port, "POST /auth/callback?code=abc HTTP/1.1\r\n\r\n"), refusal);
    EXPECT_EQ(send_request(port, ""), refusal) << "a connection that sends nothing is refused";

    // %2B would turn into "+" if the target were decoded; the outcome below still has it as sent.
    const auto answer = send_request(port, get("/auth/callback?code=a%2Bb&state=x"));
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 289\r\n"
        "Connection: close\r\n\r\n";
    ASSERT_TRUE(answer.starts_with(head)) << answer;
    // The 289 in the expected header and the body's real byte count must agree, so a change to
    // success_page means updating both numbers.
    EXPECT_EQ(answer.size() - head.size(), 289u);
    EXPECT_EQ(answer.substr(head.size()), success_page);

    EXPECT_EQ(finish(wait), Outcome("/auth/callback?code=a%2Bb&state=x"));
    EXPECT_TRUE(can_bind(port)) << "the port is released when the wait ends";
}

// The wait ends with a value, not an error, even though the query reports a denial: telling the
// two apart is left to whoever reads the target.
TEST_F(OAuthListener, AnErrorRedirectIsHandedBackLikeAnyCallback) {
    auto wait = start();
    send_request(port, get("/auth/callback?error=access_denied&error_description=User+denied"));
    EXPECT_EQ(finish(wait), Outcome("/auth/callback?error=access_denied&error_description=User+denied"));
}

TEST_F(OAuthListener, ASilentConnectionIsDroppedAndTheWaitGoesOn) {
    // A 200 ms read limit makes the drop come quickly instead of after the default 5 s.
    auto wait = start(std::nullopt, 200ms);
    asio::io_context io;
    tcp::socket silent(io);
    // Needed before the plain connect below, which does not retry if the port is not bound yet.
    expect_listening();
    silent.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    std::string nothing;
    std::error_code closed;
    asio::read(silent, asio::dynamic_buffer(nothing), closed);
    // eof means an orderly close by the listener, not a reset.
    EXPECT_EQ(closed, asio::error::eof);
    EXPECT_EQ(nothing, "") << "dropped without a response";

    send_request(port, get("/auth/callback?code=late"));
    EXPECT_EQ(finish(wait), Outcome("/auth/callback?code=late"));
}

TEST_F(OAuthListener, ASecondWaitOnTheSamePortFailsToBindAndCancelFreesThePortAtOnce) {
    auto first = start();
    // Makes sure the first wait holds the port before the second starts; otherwise either of them
    // could be the one that fails.
    expect_listening();

    auto second = start();
    const auto refused = finish(second);
    ASSERT_FALSE(refused);
    // Checks the prefix alone, because the text after the colon depends on the system's bind
    // error.
    EXPECT_TRUE(
        refused.error().starts_with("サインインの待ち受けを開始できませんでした (port " + std::to_string(port) + "): "))
        << refused.error();

    // The second wait has already ended, so the cancel can only reach the first.
    EXPECT_EQ(cancel_until_done(first), std::unexpected(std::string("サインインをキャンセルしました")));
    EXPECT_TRUE(can_bind(port));
    auto next = start();
    send_request(port, get("/auth/callback?code=again"));
    EXPECT_EQ(finish(next), Outcome("/auth/callback?code=again"));
}

TEST_F(OAuthListener, ACancelWithNoWaitListeningIsNotKeptForTheNextWait) {
    // Cancelling with nothing to cancel still reports success. It has to come before start(),
    // since the point is that the next wait does not inherit it.
    ASSERT_TRUE(cancel_wait());
    auto wait = start();
    expect_listening();
    send_request(port, get("/auth/callback?code=kept"));
    EXPECT_EQ(finish(wait), Outcome("/auth/callback?code=kept"));
}

TEST_F(OAuthListener, TimesOutWithoutAcceptingAndReleasesThePort) {
    // Zero is a real limit that has already run out, unlike nullopt, which leaves the limit out.
    auto none_left = start(0);
    EXPECT_EQ(finish(none_left), std::unexpected(std::string("サインインがタイムアウトしました")));

    auto short_wait = start(1);
    EXPECT_EQ(finish(short_wait), std::unexpected(std::string("サインインがタイムアウトしました")));
    EXPECT_TRUE(can_bind(port));
}

// The page's view: the rows read `port` and the optional `timeoutSecs`, and answer with
// the target or the error text.
TEST_F(OAuthListener, TheCommandRowsReadTheirArgumentsAndAnswerTheOutcome) {
    auto handler = app::command_handler(runtime);
    // Pairs the success flag with the value so that one comparison checks both.
    auto call = [&](const std::string& name, shell::Json args) {
        const auto answer = testing::call_command(handler, name, std::move(args));
        return std::make_pair(answer.ok, answer.value);
    };

    const auto no_port = call("quill_oauth_wait_callback", shell::Json::object());
    EXPECT_FALSE(no_port.first);
    EXPECT_NE(no_port.second.get<std::string>().find("port"), std::string::npos) << no_port.second;

    // A zero limit lets the command finish without any browser.
    EXPECT_EQ(call("quill_oauth_wait_callback", {{"port", port}, {"timeoutSecs", 0}}),
              std::make_pair(false, shell::Json("サインインがタイムアウトしました")));
    EXPECT_EQ(call("quill_oauth_cancel", shell::Json::object()), std::make_pair(true, shell::Json(nullptr)));

    // The command call blocks until the wait ends, so the request must come from another thread;
    // send_request retries until the port is bound. A null timeoutSecs is accepted like a missing
    // one.
    std::thread browser([&] { send_request(port, get("/auth/callback?code=row")); });
    const auto target = call("quill_oauth_wait_callback", {{"port", port}, {"timeoutSecs", nullptr}});
    browser.join();
    EXPECT_EQ(target, std::make_pair(true, shell::Json("/auth/callback?code=row")));
}

}  // namespace
}  // namespace quill::oauth
