/*
 * Runs coroutines on worker threads that share one io_context, reports what escapes them, and
 * stops and joins those threads and the blocking pool on shutdown.
 */
#include "runtime.h"

#include "platform/runtime/signal_stack.h"

#include <exception>
#include <iostream>

namespace quill::runtime {

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : keep_running_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
    workers_.reserve(worker_threads);
    for (std::size_t i = 0; i < worker_threads; ++i) {
        workers_.emplace_back([this] {
            ensure_signal_stack();
            io_.run();
        });
    }
}

Runtime::~Runtime() { shutdown(); }

asio::io_context::executor_type Runtime::executor() { return io_.get_executor(); }

void Runtime::spawn(asio::awaitable<void> task) {
    // The handler runs on a worker; it swallows the exception because one leaving io_.run() would
    // end the process.
    asio::co_spawn(io_, std::move(task), [](std::exception_ptr failure) {
        if (!failure) return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            std::cerr << "quill: a task ended with an error: " << error.what() << '\n';
        } catch (...) {
            std::cerr << "quill: a task ended with an unknown error\n";
        }
    });
}

// Must not be called from a worker or pool thread, which would have to join itself. Stopping io_
// makes run() return with work still queued; releasing the guard alone would wait for the tasks to
// finish.
void Runtime::shutdown() {
    if (stopped_) return;
    stopped_ = true;
    keep_running_.reset();
    io_.stop();
    for (auto& worker : workers_) worker.join();
    blocking_.stop();
    blocking_.join();
}

}  // namespace quill::runtime
