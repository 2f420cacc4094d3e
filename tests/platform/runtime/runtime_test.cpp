/*
 * Checks the coroutine runtime: moving blocking work to a pool, shutdown with parked tasks, racing
 * work against a time limit, and a notifier that stays notified. Most tests hand a coroutine to
 * run, which blocks the test thread until a worker has finished it. The notifier doubles as work
 * that never ends when nobody calls notify, which is how the shutdown and time-out cases are set
 * up.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <asio/use_future.hpp>

#include "platform/runtime/notifier.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/timer.h"

namespace quill::runtime {
namespace {

using namespace std::chrono_literals;

// Runs a coroutine on the runtime's workers and waits for its outcome.
template <class T>
T run(Runtime& runtime, asio::awaitable<T> task) {
    // get() blocks the calling thread and rethrows what the coroutine threw. Calling this from a
    // worker could deadlock, since that worker may be the one needed to finish the task.
    return asio::co_spawn(runtime.executor(), std::move(task), asio::use_future).get();
}

TEST(Runtime, RunBlockingRunsOnThePoolAndResumesOnAWorker) {
    Runtime runtime(2, 2);
    struct Threads {
        std::thread::id before = {}, body = {}, after = {};
    };
    // The coroutine reaches its captures through the lambda object. That temporary lives until the
    // end of this full expression, and run returns before then.
    const auto seen = run(runtime, [&]() -> asio::awaitable<Threads> {
        Threads threads{.before = std::this_thread::get_id()};
        threads.body = co_await runtime.run_blocking([] { return std::this_thread::get_id(); });
        threads.after = std::this_thread::get_id();
        co_return threads;
    }());
    // before and after are not compared with each other: with two workers the coroutine may resume
    // on either.
    EXPECT_NE(seen.body, seen.before);
    EXPECT_NE(seen.body, seen.after);
}

TEST(Runtime, RunBlockingPassesExceptionsThrough) {
    Runtime runtime(1, 1);
    auto task = [&]() -> asio::awaitable<int> {
        co_return co_await runtime.run_blocking([]() -> int { throw std::runtime_error("disk gone"); });
    };
    EXPECT_THROW(run(runtime, task()), std::runtime_error);
}

// Takes its own copy, so the wait holds the notifier's state after the caller's copy is gone.
asio::awaitable<void> wait_then_mark(Notifier notifier, std::atomic<bool>& resumed) {
    co_await notifier.wait();
    resumed = true;
}

TEST(Runtime, ShutdownDropsParkedTasksAndJoins) {
    auto runtime = std::make_unique<Runtime>(2, 2);
    std::atomic<bool> resumed = false;
    {
        Notifier never(runtime->executor());
        runtime->spawn(wait_then_mark(never, resumed));
    }
    // Must return although the task is still suspended on a notifier that nobody fires; a shutdown
    // that waited for the task to finish would hang here.
    runtime.reset();
    EXPECT_FALSE(resumed);
}

TEST(WithTimeout, TheFirstToFinishDecides) {
    Runtime runtime(2, 1);
    const auto finished = run(runtime, with_timeout([]() -> asio::awaitable<int> { co_return 42; }(), 1h));
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(*finished, 42);

    Notifier never(runtime.executor());
    // Nothing notifies `never`, so the 5 ms timer wins and the result is empty.
    const auto timed_out = run(runtime, with_timeout(never.wait(), 5ms));
    EXPECT_FALSE(timed_out.has_value());
}

TEST(WithTimeout, AFailingWorkFailsAtOnceInsteadOfTimingOut) {
    Runtime runtime(2, 1);
    auto failing = []() -> asio::awaitable<void> {
        throw std::runtime_error("child exited");
        // Never reached, but it makes the lambda a coroutine. Without it the throw would happen at
        // the call, before with_timeout had anything to race.
        co_return;
    };
    // A limit far beyond the test: a race that waited for the timer would report a
    // time-out instead of the failure.
    EXPECT_THROW(run(runtime, with_timeout(failing(), 10min)), std::runtime_error);
}

TEST(Notifier, WakesEarlierAndLaterWaiters) {
    Runtime runtime(2, 1);
    Notifier notifier(runtime.executor());
    auto waiter = asio::co_spawn(runtime.executor(), notifier.wait(), asio::use_future);
    EXPECT_FALSE(notifier.notified());
    // Notifies from a thread outside the runtime. The waiter may or may not have parked by now,
    // and it has to finish either way.
    std::thread([&] { notifier.notify(); }).join();
    waiter.get();
    EXPECT_TRUE(notifier.notified());
    // A wait that starts after the notification completes too, so the state is kept and not
    // consumed by the first waiter.
    run(runtime, notifier.wait());
    notifier.notify();
    EXPECT_TRUE(notifier.notified());
}

}  // namespace
}  // namespace quill::runtime
