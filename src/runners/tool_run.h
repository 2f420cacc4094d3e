#pragma once
// One started AI tool as the runners drive it: the prompt written to its standard input,
// its standard output read line by line under a time limit, its standard error collected
// on the side, a cancel that may come from any thread, and an end that is waited for
// within a bound. Everything runs on the run's own strand, so the time limits and the
// cancel can stop a pending read without a lock; a time-out is a steady timer that
// cancels the read, never a race of two awaitables.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"

namespace quill::runners {

// A strand: every handler of a run is serialised on it.
using Strand = asio::any_io_executor;

class ToolRun : public std::enable_shared_from_this<ToolRun> {
public:
    // Starts the command on `strand`; the coroutines that use the run must run there too.
    // The error is the system's text.
    static std::expected<std::shared_ptr<ToolRun>, std::string> start(Strand strand, const runtime::Command& command);

    ToolRun(Strand strand, runtime::Child child);
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    // Writes the whole text and closes standard input. The error is the system's text;
    // a write still pending at `until` fails with the text of ETIMEDOUT.
    asio::awaitable<std::expected<void, std::string>> write_input(std::string_view text,
                                                                  runtime::Clock::time_point until);

    // Starts collecting standard error in the background.
    void collect_errors();

    enum class Read { line, ended, timed_out, cancelled };
    struct Next {
        Read how;
        std::string line;  // without its line feed
    };
    // The next line of standard output. The end of output and a read error are both
    // `ended`; `until` passing is `timed_out`; a cancel is `cancelled`.
    asio::awaitable<Next> next_line(runtime::Clock::time_point until);

    // Safe from any thread, before or during a read; a cancel given while no read waits
    // ends the next one.
    void cancel();

    void kill_tree();

    struct Exit {
        // The raw wait status.
        int status = 0;
        std::string errors;
    };
    // Waits for the exit; past `settle` the tree is killed first. Then waits at most
    // `settle` more for standard error to close, and answers what it held.
    asio::awaitable<Exit> finish(runtime::Clock::duration settle);

private:
    void arm(runtime::Clock::time_point until, asio::posix::stream_descriptor& stream);
    void disarm();

    Strand strand_;
    runtime::Child child_;
    asio::steady_timer limit_;
    asio::steady_timer errors_closed_;
    std::string pending_;
    std::string errors_;
    bool output_ended_ = false;
    bool errors_done_ = false;
    bool cancelled_ = false;
    bool limit_passed_ = false;
    // Each armed limit has its number; a limit handler that was already queued when its
    // wait completed sees a newer number and does nothing.
    unsigned generation_ = 0;
};

// The exit code in the debug form of an optional number: "Some(1)", or "None" when a
// signal ended the process.
std::string exit_code_text(int status);
bool exited_with_zero(int status);

}  // namespace quill::runners
