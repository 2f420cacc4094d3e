#pragma once
// A lane of the blocking pool on which jobs run one at a time, in the order they were
// posted: for work that must not block a worker or the window's thread, yet must keep the
// order of the calls that asked for it (a write, then a read of the same file).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/runtime/runtime.h"

namespace quill::runtime {

class SerialLane {
public:
    // `runtime` must outlive the lane's last job.
    explicit SerialLane(Runtime& runtime) : state_(std::make_shared<State>(runtime)) {}

    // Queues the job; nothing waits for it. A job that throws ends only itself.
    void post(std::function<void()> job) const;

private:
    struct State {
        explicit State(Runtime& runtime) : runtime(runtime) {}
        Runtime& runtime;
        std::mutex mutex;
        std::deque<std::function<void()>> jobs;
        bool draining = false;
    };
    static asio::awaitable<void> drain(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace quill::runtime
