/*
 * Drives one child process on a single strand, so its flags and buffers need no lock. Writes and
 * reads each arm one shared timer that cancels the stream when the limit passes; the flags then
 * tell a limit from a stop or a real error. Output gathers in a buffer that is cut into lines,
 * while a detached coroutine drains standard error. Because writes, reads and the final wait share
 * the timer, they must follow one another, with `finish` last.
 */
#include "line_child.h"

#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "tollan/core/text.h"

namespace quill::tollan::run {

using asio::experimental::as_tuple;
using runtime::Clock;

std::expected<std::shared_ptr<LineChild>, std::string> LineChild::start(asio::any_io_executor strand,
                                                                        const runtime::Command& command) {
    auto child = runtime::Child::start(strand, command);
    if (!child) return std::unexpected(child.error());
    return std::make_shared<LineChild>(strand, std::move(*child));
}

LineChild::LineChild(asio::any_io_executor strand, runtime::Child child)
    : strand_(strand), child_(std::move(child)), limit_(strand), errors_closed_(strand) {}

// Needs the object to be owned by a shared_ptr already, since the handler keeps it alive through
// `shared_from_this`; that also keeps `stream`, a member of the child, valid.
void LineChild::arm(Clock::time_point until, asio::posix::stream_descriptor& stream) {
    const unsigned armed = ++generation_;
    limit_passed_ = false;
    limit_.expires_at(until);
    limit_.async_wait(asio::bind_executor(strand_, [self = shared_from_this(), armed, &stream](std::error_code error) {
        if (error || armed != self->generation_) return;
        self->limit_passed_ = true;
        stream.cancel();
    }));
}

void LineChild::disarm() {
    // Cancelling the timer can't recall a handler that is already queued, so the number moves on
    // as well. If limit 5 is queued here, the count becomes 6 and the handler returns without
    // cancelling the next operation.
    ++generation_;
    limit_.cancel();
}

asio::awaitable<std::expected<void, std::string>> LineChild::write(std::string_view text, Clock::time_point until) {
    auto& input = child_.input();
    arm(until, input);
    auto [error, written] =
        co_await asio::async_write(input, asio::buffer(text.data(), text.size()), as_tuple(asio::use_awaitable));
    // Read before anything can arm again, as `arm` clears the flag. It is tested before `error`,
    // because a write cut off by the limit reports only that it was aborted.
    const bool passed = limit_passed_;
    disarm();
    if (passed) co_return std::unexpected(std::string(std::strerror(ETIMEDOUT)));
    if (error) co_return std::unexpected(error.message());
    co_return std::expected<void, std::string>{};
}

void LineChild::close_input() {
    std::error_code ignored;
    child_.input().close(ignored);
}

void LineChild::read_errors(bool keep) {
    // Cleared here and not in the coroutine, so that a `finish` that comes before the coroutine's
    // first step still waits for it.
    errors_done_ = false;
    // The lambda captures nothing: its object is gone once this function returns, while the
    // coroutine lives on. Parameters are kept in the coroutine's own frame.
    auto reader = [](std::shared_ptr<LineChild> self, bool keep) -> asio::awaitable<void> {
        std::array<char, 8192> chunk;
        for (;;) {
            auto [error, got] =
                co_await self->child_.errors().async_read_some(asio::buffer(chunk), as_tuple(asio::use_awaitable));
            if (keep) self->errors_.append(chunk.data(), got);
            if (error) break;
        }
        // The flag goes first, then the cancel that wakes `finish`; if nobody waits yet, `finish`
        // sees the flag and skips its wait.
        self->errors_done_ = true;
        self->errors_closed_.cancel();
    };
    asio::co_spawn(strand_, reader(shared_from_this(), keep), asio::detached);
}

void LineChild::collect_errors() { read_errors(true); }

void LineChild::discard_errors() { read_errors(false); }

void LineChild::stop_reading() {
    stopped_ = true;
    child_.output().cancel();
}

namespace {

asio::awaitable<void> watch_stop(std::shared_ptr<LineChild> self, runtime::Notifier stop) {
    try {
        co_await stop.wait();
    } catch (const std::exception&) {
        co_return;
    }
    self->stop();
}

}  // namespace

void LineChild::watch(const runtime::Notifier& stop) {
    asio::co_spawn(strand_, watch_stop(shared_from_this(), stop), asio::detached);
}

void LineChild::stop() {
    // Posting moves the change of `stopped_` and the cancel onto the strand, so neither runs
    // beside a read's own steps.
    asio::post(strand_, [self = shared_from_this()] { self->stop_reading(); });
}

asio::awaitable<LineChild::Next> LineChild::next_line(Clock::time_point until) {
    std::array<char, 8192> chunk;
    for (;;) {
        // A stop wins even over whole lines already buffered. Those lines in turn win over the
        // limit, which is checked only when more output is needed.
        if (stopped_) co_return Next{Read::stopped, {}};
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            co_return Next{Read::line, std::move(line)};
        }
        if (output_ended_) {
            if (pending_.empty()) co_return Next{Read::ended, {}};
            // Output that ends without a line feed still yields its last piece: "a\nb" gives "a",
            // then "b", and the call after that answers `ended`.
            co_return Next{Read::line, std::exchange(pending_, {})};
        }
        if (Clock::now() >= until) co_return Next{Read::timed_out, {}};

        arm(until, child_.output());
        auto [error, got] =
            co_await child_.output().async_read_some(asio::buffer(chunk), as_tuple(asio::use_awaitable));
        const bool passed = limit_passed_;
        disarm();
        // Appended before the error is looked at, so bytes that came are kept. After a time-out a
        // partial line stays in `pending_` and the next call continues it.
        pending_.append(chunk.data(), got);
        if (error == asio::error::operation_aborted) {
            if (stopped_) co_return Next{Read::stopped, {}};
            if (passed) co_return Next{Read::timed_out, {}};
            // Aborted with neither flag set means that the cancel was not meant for this read, so
            // it is tried again under the same `until`.
            continue;
        }
        if (error) output_ended_ = true;
    }
}

void LineChild::kill_tree() { child_.kill_tree(); }

asio::awaitable<LineChild::Exit> LineChild::finish(Clock::duration settle) {
    // The exit is bounded by killing the tree: a reaped child then ends the wait.
    const unsigned armed = ++generation_;
    // Setting a new expiry drops any earlier wait on the timer. This handler kills the tree
    // instead of cancelling a stream, because `child_.wait()` is ended by the exit itself.
    limit_.expires_after(settle);
    limit_.async_wait(asio::bind_executor(strand_, [self = shared_from_this(), armed](std::error_code error) {
        if (!error && armed == self->generation_) self->child_.kill_tree();
    }));
    Exit exit;
    exit.status = co_await child_.wait();
    disarm();
    close_input();

    if (!errors_done_) {
        // A second bound of the same length: with 10 seconds, a tool that has to be killed can
        // take about 10 for the exit and up to 10 more here.
        errors_closed_.expires_after(settle);
        co_await errors_closed_.async_wait(as_tuple(asio::use_awaitable));
        // Still open: a descendant outside the group holds it. What came is enough.
        if (!errors_done_) child_.errors().cancel();
    }
    // Tools colour what they write when they take the pipe for a terminal.
    exit.errors = without_terminal_codes(errors_);
    co_return exit;
}

// A process ended by a signal has no exit code, so it never counts as zero.
bool exited_with_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string exit_code_text(int status) {
    if (WIFEXITED(status)) return "Some(" + std::to_string(WEXITSTATUS(status)) + ")";
    return "None";
}

}  // namespace quill::tollan::run
