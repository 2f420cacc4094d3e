#pragma once
// A one-shot signal: once notified it stays notified, and every wait, earlier or later,
// returns. Used to stop a waiting task from a synchronous command (a cancel). Copies
// share one signal. Like every asio object it must not outlive its runtime.

#include <memory>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace quill::runtime {

class Notifier {
public:
    explicit Notifier(asio::any_io_executor executor);

    // Safe from any thread; later calls change nothing.
    void notify() const;
    bool notified() const;

    // Returns once notified. A wait cancelled from outside (a lost race in with_timeout)
    // throws operation_aborted.
    asio::awaitable<void> wait() const;

    // Copies are the same signal; two notifiers made apart never are.
    bool operator==(const Notifier&) const = default;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quill::runtime
