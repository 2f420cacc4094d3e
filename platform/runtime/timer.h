#pragma once
// Timers for coroutines on the runtime, and the race of a piece of work against a limit.

#include <expected>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "runtime.h"

namespace quill::runtime {

// Waits on the calling coroutine's executor; a cancelled wait throws operation_aborted.
asio::awaitable<void> sleep_for(Clock::duration duration);

struct TimedOut {};

// Races `work` against `limit`. The loser is cancelled and awaited before this returns,
// so nothing of it runs on afterwards; work that cannot be cancelled (a function on the
// blocking pool) therefore still ends before the time-out is reported. An exception
// from the work passes through at once.
template <class T>
asio::awaitable<std::expected<T, TimedOut>> with_timeout(asio::awaitable<T> work, Clock::duration limit);

namespace detail {
// co_spawn needs a default-constructible result for the branch that loses.
template <class T>
asio::awaitable<std::optional<T>> wrap_result(asio::awaitable<T> work) {
    co_return co_await std::move(work);
}
}  // namespace detail

template <class T>
asio::awaitable<std::expected<T, TimedOut>> with_timeout(asio::awaitable<T> work, Clock::duration limit) {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor, limit);
    if constexpr (std::is_void_v<T>) {
        auto [order, failure, timer_error] =
            co_await asio::experimental::make_parallel_group(
                asio::co_spawn(executor, std::move(work), asio::experimental::deferred),
                timer.async_wait(asio::experimental::deferred))
                .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        (void)timer_error;
        if (order[0] == 1) co_return std::unexpected(TimedOut{});
        if (failure) std::rethrow_exception(failure);
        co_return std::expected<void, TimedOut>{};
    } else {
        auto [order, failure, result, timer_error] =
            co_await asio::experimental::make_parallel_group(
                asio::co_spawn(executor, detail::wrap_result(std::move(work)), asio::experimental::deferred),
                timer.async_wait(asio::experimental::deferred))
                .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        (void)timer_error;
        if (order[0] == 1) co_return std::unexpected(TimedOut{});
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

}  // namespace quill::runtime
