#pragma once
// One started AI tool as a job drives it: its standard input written under a time limit,
// its standard output read line by line under a time limit, its standard error collected
// or dropped on the side, a run's stop that may arrive from any thread, and an end that
// is waited for within a bound. Every handler runs on the child's own strand, so a stop
// or a limit ends a pending read by cancelling it; no two awaitables are raced.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include "platform/runtime/notifier.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"

namespace quill::tollan::run {

class LineChild : public std::enable_shared_from_this<LineChild> {
public:
    // Starts the command on `strand`; the coroutines that use the child run there too.
    // The error is the system's text.
    static std::expected<std::shared_ptr<LineChild>, std::string> start(asio::any_io_executor strand,
                                                                        const runtime::Command& command);

    LineChild(asio::any_io_executor strand, runtime::Child child);
    LineChild(const LineChild&) = delete;
    LineChild& operator=(const LineChild&) = delete;

    // Writes the whole text to standard input; the error is the system's text (a write
    // still pending at `until` fails as a time-out).
    asio::awaitable<std::expected<void, std::string>> write(std::string_view text, runtime::Clock::time_point until);
    void close_input();

    // Collects standard error in the background until it closes.
    void collect_errors();
    // Drops standard error unread, so a chatty tool never blocks on a full pipe.
    void discard_errors();

    // Once `stop` is notified the pending read and every later one answer `stopped`; a
    // stop given before the watch began is kept by the notifier. The watch holds the
    // child until the notifier fires, so the owner notifies it once the run is over and
    // nobody else can reach it.
    void watch(const runtime::Notifier& stop);
    // The same stop, given directly; safe from any thread, before or during a read.
    void stop();

    enum class Read { line, ended, timed_out, stopped };
    struct Next {
        Read how;
        std::string line;  // without its line feed
    };
    // The next line of standard output. The end of output and a read error are `ended`.
    asio::awaitable<Next> next_line(runtime::Clock::time_point until);

    void kill_tree();

    struct Exit {
        int status = 0;      // the raw wait status
        std::string errors;  // without colour codes
    };
    // Waits for the exit; past `settle` the tree is killed first. Then waits at most
    // `settle` more for standard error to close.
    asio::awaitable<Exit> finish(runtime::Clock::duration settle = std::chrono::seconds(10));

private:
    void read_errors(bool keep);
    void stop_reading();
    void arm(runtime::Clock::time_point until, asio::posix::stream_descriptor& stream);
    void disarm();

    asio::any_io_executor strand_;
    runtime::Child child_;
    asio::steady_timer limit_;
    asio::steady_timer errors_closed_;
    std::string pending_;
    std::string errors_;
    bool output_ended_ = false;
    // Nothing to wait for until standard error is being read.
    bool errors_done_ = true;
    bool stopped_ = false;
    bool limit_passed_ = false;
    // Each armed limit has its number; a limit handler already queued when its wait
    // completed sees a newer number and does nothing.
    unsigned generation_ = 0;
};

bool exited_with_zero(int status);
// The exit code in the debug form of an optional number: "Some(1)", or "None" when a
// signal ended the process.
std::string exit_code_text(int status);

}  // namespace quill::tollan::run
