/*
 * Drives one tool process from prompt to exit as a coroutine. The prompt goes in and input is
 * closed, then error collection starts and output lines pass to the callback until output ends.
 * Once the process has started, a failed turn kills its tree and waits for finish before
 * reporting.
 */
#include "src/runners/turn_lines.h"

#include <algorithm>

#include <asio/this_coro.hpp>

#include "src/runners/progress.h"

namespace quill::runners {

using runtime::Clock;
using tollan::run::LineChild;

asio::awaitable<std::expected<LineChild::Exit, TurnStop>> run_turn_lines(
    const runtime::Command& command, std::string_view prompt, const shell::Channel& progress, TurnLimits limits,
    const std::function<void(const std::string&)>& on_line) {
    auto strand = co_await asio::this_coro::executor;
    auto started = LineChild::start(strand, command);
    if (!started) co_return std::unexpected(TurnStop{TurnFailure::not_started, started.error()});
    auto run = *started;

    // Writing is bounded too: a tool that never reads its input must not hold the turn.
    auto written = co_await run->write(prompt, Clock::now() + limits.idle);
    run->close_input();
    if (!written) {
        run->kill_tree();
        co_await run->finish(limits.settle);
        co_return std::unexpected(TurnStop{TurnFailure::prompt_not_written, written.error()});
    }
    run->collect_errors();
    progress.send(stage_message("準備中"));

    const auto deadline = Clock::now() + limits.overall;
    for (;;) {
        // The nearer limit wins: with the defaults, 1000 s into reading the deadline is 200 s off
        // and beats the 300 s idle limit.
        auto next = co_await run->next_line(std::min(deadline, Clock::now() + limits.idle));
        if (next.how == LineChild::Read::ended) break;
        if (next.how != LineChild::Read::line) {
            run->kill_tree();
            co_await run->finish(limits.settle);
            co_return std::unexpected(TurnStop{TurnFailure::stalled, {}});
        }
        on_line(next.line);
    }
    // The exit status is handed back unjudged; a non-zero one is still a value here, not a
    // TurnStop.
    co_return co_await run->finish(limits.settle);
}

}  // namespace quill::runners
