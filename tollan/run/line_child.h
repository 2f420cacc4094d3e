#pragma once
// A started AI tool as a chat job drives it: the prompt written to its standard input,
// its standard output read line by line under a time limit, its standard error collected
// on the side, a stop that may come from any thread, and an end waited for within a
// bound. Everything runs on the run's own strand, so a limit or a stop can end a pending
// read without a lock; a limit is a steady timer that cancels the read.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"

namespace quill::tollan::run {

class LineChild : public std::enable_shared_from_this<LineChild> {
public:
    // Starts the command on `strand` (the coroutines that use the child run there too).
    // The error is the system's text.
    static std::expected<std::shared_ptr<LineChild>, std::string> start(asio::any_io_executor strand,
                                                                        const runtime::Command& command);

    LineChild(asio::any_io_executor strand, runtime::Child child);
    LineChild(const LineChild&) = delete;
    LineChild& operator=(const LineChild&) = delete;

    // Writes the whole text and closes standard input. A write still pending at `until`
    // fails with the text of ETIMEDOUT; a write that takes nothing fails too.
    asio::awaitable<std::expected<void, std::string>> write_input(std::string_view text,
                                                                  runtime::Clock::time_point until);

    // Collects standard error in the background, a line feed after each line.
    void collect_errors();

    enum class Read { line, ended, timed_out, stopped };
    struct Next {
        Read how;
        std::string line;  // without its line feed
    };
    // The end of output and a read error are both `ended`.
    asio::awaitable<Next> next_line(runtime::Clock::time_point until);

    // Safe from any thread; a stop given while no read waits ends the next one.
    void stop();
    void kill_tree();

    struct Exit {
        int status = 0;  // the raw wait status
        std::string errors;
    };
    // Waits for the exit; past `settle` the tree is killed first. Then waits at most
    // `settle` more for standard error to close.
    asio::awaitable<Exit> finish(runtime::Clock::duration settle);

private:
    void arm(runtime::Clock::time_point until, asio::posix::stream_descriptor& stream);
    void disarm();

    asio::any_io_executor strand_;
    runtime::Child child_;
    asio::steady_timer limit_;
    asio::steady_timer errors_closed_;
    std::string pending_;
    std::string errors_;
    std::string error_line_;
    bool output_ended_ = false;
    bool errors_done_ = false;
    bool stopped_ = false;
    bool limit_passed_ = false;
    // A limit handler already queued when its wait completed sees a newer number and
    // does nothing.
    unsigned generation_ = 0;
};

bool exited_with_zero(int status);

}  // namespace quill::tollan::run
