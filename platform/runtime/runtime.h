#pragma once
// The asynchronous runtime: a few worker threads run the io_context on which every task
// command is a coroutine; a separate pool takes the blocking work so that it never
// holds a worker.

#include <chrono>
#include <cstddef>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/runtime/signal_stack.h"

namespace quill::runtime {

using Clock = std::chrono::steady_clock;

class Runtime {
public:
    explicit Runtime(std::size_t worker_threads = 4, std::size_t blocking_threads = 8);
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context::executor_type executor();

    // Starts a task on the workers; nothing waits for it. An exception that escapes the
    // task is reported on standard error and ends only that task.
    void spawn(asio::awaitable<void> task);

    // Runs `fn` on the blocking pool; the awaiting coroutine resumes on its own executor
    // (a worker) with the result, or with the exception that `fn` threw.
    template <class Fn>
    asio::awaitable<std::invoke_result_t<Fn>> run_blocking(Fn fn);

    // Stops the workers and the blocking pool and joins their threads; unfinished tasks
    // are dropped. The destructor does the same.
    void shutdown();

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
    asio::thread_pool blocking_;
    std::vector<std::thread> workers_;
    bool stopped_ = false;
};

template <class Fn>
asio::awaitable<std::invoke_result_t<Fn>> Runtime::run_blocking(Fn fn) {
    using Result = std::invoke_result_t<Fn>;
    // Named, not a temporary: g++ 12 destroys a capturing lambda written inside a
    // co_await expression twice.
    auto on_pool = [fn = std::move(fn)]() mutable -> asio::awaitable<Result> {
        // The pool's threads are started by asio: each gets its signal stack with its first job.
        ensure_signal_stack();
        co_return fn();
    };
    co_return co_await asio::co_spawn(blocking_.get_executor(), std::move(on_pool), asio::use_awaitable);
}

}  // namespace quill::runtime
