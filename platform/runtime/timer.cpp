/*
 * Suspends the calling coroutine on a steady timer bound to its own executor.
 */
#include "timer.h"

namespace quill::runtime {

asio::awaitable<void> sleep_for(Clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace quill::runtime
