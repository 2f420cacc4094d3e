/*
 * Runs a small HTTP exchange as coroutines on one Asio strand. `wait_callback` enters the strand,
 * and `wait_on_strand` binds the port and then repeats passes of accepting one connection and
 * letting `serve` read and answer it. A request for anything but the callback is refused and
 * starts another pass, while the callback's target, a timeout, a cancel or a failed accept ends
 * the wait. The `Listening` state is shared with the timer and cancel handlers, which carry their
 * pass number so that a late one does nothing. `cancel_wait` reaches that state through the
 * process-wide signal.
 */
#include "oauth_listener.h"

#include <array>
#include <memory>
#include <system_error>
#include <utility>

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "cancel_signal.h"
#include "platform/fs/utf8.h"

namespace quill::oauth {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view refusal_response =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::size_t receive_buffer_size = 8192;
constexpr std::string_view callback_path = "/auth/callback";

constexpr std::string_view timed_out_message = "サインインがタイムアウトしました";
constexpr std::string_view cancelled_message = "サインインをキャンセルしました";

// Changing the page text without its length stops the build here, since a wrong Content-Length
// would make the browser cut the page or wait for more.
static_assert(success_page.size() == success_page_length);

std::string success_response() {
    std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(success_page_length) + "\r\nConnection: close\r\n\r\n";
    response += success_page;
    return response;
}

// Invalid sequences become U+FFFD, so a garbled request is still judged by its text.
std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (const auto length = fs::utf8_sequence_length(bytes, pos)) {
            text.append(bytes.substr(pos, length));
            pos += length;
        } else {
            text += "\xEF\xBF\xBD";
            ++pos;
        }
    }
    return text;
}

// Decodes the code point of the well-formed sequence at `pos`.
char32_t code_point_at(std::string_view text, std::size_t pos, std::size_t length) {
    // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
    // signed, which would set high bits in the result.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (length) {
        case 1: return byte(0);
        // For C2 A0 this gives (2 << 6) | 0x20 = 0xA0, the no-break space, which `is_white_space`
        // then recognises.
        case 2: return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                   (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

// These are Unicode's white space characters, not just ASCII's. U+FFFD is not among them, so a
// replaced byte stays part of the word around it.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// State that the deadline timer and the cancel listener touch. They may fire after the
// pass that armed them is over, so each checks that its pass is still listening.
struct Listening {
    explicit Listening(const asio::any_io_executor& strand) : acceptor(strand), deadline(strand) {}

    enum class Interrupt { none, cancelled, timed_out };

    tcp::acceptor acceptor;
    asio::steady_timer deadline;
    std::uint64_t pass = 0;
    bool listening = false;
    Interrupt interrupt = Interrupt::none;

    // The first reason to arrive wins, so a timeout just after a cancel does not change the
    // message. Cancelling the acceptor makes the pending accept finish with an error, and the loop
    // then reads `interrupt` to learn why.
    void interrupt_pass(std::uint64_t armed_pass, Interrupt why) {
        if (!listening || pass != armed_pass || interrupt != Interrupt::none) return;
        interrupt = why;
        std::error_code ignored;
        acceptor.cancel(ignored);
    }
};

// One accepted connection; the read limit's timer holds it while it may still fire.
struct Connection {
    explicit Connection(const asio::any_io_executor& strand) : socket(strand), read_limit(strand) {}

    tcp::socket socket;
    asio::steady_timer read_limit;
    // Kept apart from the read's error code because the timer can fire when the read has already
    // finished and has nothing left to cancel.
    bool read_timed_out = false;

    void close() {
        std::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        socket.close(ignored);
    }
};

// Tries the resolved endpoints in turn and keeps the first that opens, binds and listens. On
// failure the message carries the last endpoint's error.
std::expected<void, std::string> bind_loopback(tcp::acceptor& acceptor, std::uint16_t port) {
    std::error_code error;
    tcp::resolver resolver(acceptor.get_executor());
    const auto endpoints = resolver.resolve("127.0.0.1", std::to_string(port),
                                            tcp::resolver::numeric_host | tcp::resolver::numeric_service, error);
    for (const auto& entry : endpoints) {
        std::error_code step;
        acceptor.open(entry.endpoint().protocol(), step);
        // Lets the next sign-in bind at once while closed connections linger in TIME_WAIT.
        if (!step) acceptor.set_option(tcp::acceptor::reuse_address(true), step);
        if (!step) acceptor.bind(entry.endpoint(), step);
        if (!step) acceptor.listen(asio::socket_base::max_listen_connections, step);
        if (!step) return {};
        error = step;
        std::error_code ignored;
        // An acceptor left open would make `open` fail for the next endpoint.
        acceptor.close(ignored);
    }
    if (!error) error = std::make_error_code(std::errc::address_not_available);
    return std::unexpected("サインインの待ち受けを開始できませんでした (port " + std::to_string(port) +
                           "): " + error.message());
}

Clock::time_point deadline_after(std::optional<std::uint64_t> timeout_secs) {
    // A deadline past what the clock can hold is capped at about a century.
    constexpr std::uint64_t longest = 100ULL * 365 * 24 * 3600;
    // No value means 300 seconds, and the largest 64-bit number becomes 3,153,600,000. Zero puts
    // the deadline at the present, so the wait ends as timed out before its first accept.
    const auto seconds = std::min(timeout_secs.value_or(default_timeout_secs), longest);
    return Clock::now() + std::chrono::seconds(seconds);
}

// Reads once and answers; returns the target when this was the callback.
asio::awaitable<std::optional<std::string>> serve(std::shared_ptr<Connection> connection, Clock::duration read_limit) {
    connection->read_limit.expires_after(read_limit);
    connection->read_limit.async_wait([connection](std::error_code error) {
        // Cancelling the timer also runs this handler, with an error, and then the socket must be
        // left alone.
        if (error) return;
        connection->read_timed_out = true;
        std::error_code ignored;
        connection->socket.cancel(ignored);
    });
    std::array<char, receive_buffer_size> buffer;
    std::error_code read_error;
    auto received = co_await connection->socket.async_read_some(asio::buffer(buffer),
                                                                asio::redirect_error(asio::use_awaitable, read_error));
    connection->read_limit.cancel();
    // A peer that closes without sending counts as an empty request; any other failure,
    // or silence until the limit, drops the connection unanswered.
    if (read_error == asio::error::eof && !connection->read_timed_out) {
        received = 0;
    } else if (read_error || connection->read_timed_out) {
        connection->close();
        co_return std::nullopt;
    }

    const auto target = http_request_target(lossy_utf8(std::string_view(buffer.data(), received)));
    // Matching the prefix lets the query through, as in `/auth/callback?code=abc`; `/favicon.ico`
    // is refused.
    const bool is_callback = target && target->size() >= callback_path.size() && target->starts_with(callback_path);
    const std::string response = is_callback ? success_response() : std::string(refusal_response);
    std::error_code write_error;
    co_await asio::async_write(connection->socket, asio::buffer(response),
                               asio::redirect_error(asio::use_awaitable, write_error));
    connection->close();
    // The write's error is not consulted: the target is in hand even if the browser left before
    // the page arrived.
    if (is_callback) co_return target;
    co_return std::nullopt;
}

asio::awaitable<std::expected<std::string, std::string>> wait_on_strand(std::uint16_t port,
                                                                        std::optional<std::uint64_t> timeout_secs,
                                                                        Clock::duration read_limit) {
    const asio::any_io_executor strand = co_await asio::this_coro::executor;
    // Shared ownership, because a queued timer or cancel handler may run after this coroutine has
    // returned.
    auto state = std::make_shared<Listening>(strand);
    if (auto bound = bind_loopback(state->acceptor, port); !bound) co_return std::unexpected(bound.error());
    // Set once for all passes, so refused requests do not extend the wait. It does not cut off a
    // connection being served; the loop checks it afterwards.
    const auto deadline = deadline_after(timeout_secs);

    std::expected<std::string, std::string> outcome;
    for (;;) {
        if (Clock::now() >= deadline) {
            outcome = std::unexpected(std::string(timed_out_message));
            break;
        }
        // The state is set up before the handlers are armed, under a new number that makes those
        // of earlier passes stale.
        const auto pass = ++state->pass;
        state->listening = true;
        state->interrupt = Listening::Interrupt::none;
        state->deadline.expires_at(deadline);
        state->deadline.async_wait([state, pass](std::error_code error) {
            if (!error) state->interrupt_pass(pass, Listening::Interrupt::timed_out);
        });
        // The listener runs on the firing thread, so it touches no state itself and posts the
        // interrupt to the strand.
        const auto ticket = sign_in_cancel().listen([state, pass, strand] {
            asio::post(strand, [state, pass] { state->interrupt_pass(pass, Listening::Interrupt::cancelled); });
        });

        auto connection = std::make_shared<Connection>(strand);
        std::error_code accept_error;
        co_await state->acceptor.async_accept(connection->socket,
                                              asio::redirect_error(asio::use_awaitable, accept_error));
        // From here until the next pass a cancel is not heard.
        state->listening = false;
        sign_in_cancel().forget(ticket);
        state->deadline.cancel();

        if (accept_error) {
            switch (state->interrupt) {
                case Listening::Interrupt::cancelled: outcome = std::unexpected(std::string(cancelled_message)); break;
                case Listening::Interrupt::timed_out: outcome = std::unexpected(std::string(timed_out_message)); break;
                case Listening::Interrupt::none:
                    outcome = std::unexpected("accept failed: " + accept_error.message());
                    break;
            }
            break;
        }
        // Nothing returned means a refused or dropped connection; the acceptor is still open and
        // the next pass accepts again.
        if (auto target = co_await serve(connection, read_limit)) {
            outcome = std::move(*target);
            break;
        }
    }
    std::error_code ignored;
    // Frees the port now, rather than when the last handler holding `state` is gone.
    state->acceptor.close(ignored);
    co_return outcome;
}

}  // namespace

// Splits the first line at white space into at most two pieces, method and target, and ignores
// what follows. The method must be exactly `GET`, in capitals. `GET /x HTTP/1.1` gives `/x`, while
// `GET` alone gives nothing.
std::optional<std::string> http_request_target(std::string_view received) {
    auto line = received.substr(0, received.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);

    std::array<std::string_view, 2> pieces;
    std::size_t count = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = 0; pos < line.size() && count < pieces.size();) {
        auto length = fs::utf8_sequence_length(line, pos);
        const bool space = length != 0 && is_white_space(code_point_at(line, pos, length));
        if (length == 0) length = 1;
        if (space && start != std::string_view::npos) {
            pieces[count++] = line.substr(start, pos - start);
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = pos;
        }
        pos += length;
    }
    // Closes a piece that runs to the end of the line, as `/x` does in `GET /x`.
    if (start != std::string_view::npos && count < pieces.size()) pieces[count++] = line.substr(start);
    if (count < 2 || pieces[0] != "GET") return std::nullopt;
    return std::string(pieces[1]);
}

asio::awaitable<std::expected<std::string, std::string>> wait_callback(std::uint16_t port,
                                                                       std::optional<std::uint64_t> timeout_secs,
                                                                       Clock::duration read_limit) {
    // One strand holds the listener, its timers and the cancel's hand-off, so the
    // handlers that interrupt a pass never run beside the pass itself.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    co_return co_await asio::co_spawn(strand, wait_on_strand(port, timeout_secs, read_limit), asio::use_awaitable);
}

std::expected<void, std::string> cancel_wait() {
    // Also succeeds when no wait is listening.
    sign_in_cancel().fire();
    return {};
}

}  // namespace quill::oauth
