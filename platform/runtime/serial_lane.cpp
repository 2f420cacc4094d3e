#include "platform/runtime/serial_lane.h"

#include <exception>
#include <iostream>

namespace quill::runtime {

void SerialLane::post(std::function<void()> job) const {
    bool start = false;
    {
        std::scoped_lock lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        start = !std::exchange(state_->draining, true);
    }
    if (start) state_->runtime.spawn(drain(state_));
}

// One drain runs while jobs wait; each job is awaited on the blocking pool before the next
// is taken, so the order holds without holding a thread between jobs.
asio::awaitable<void> SerialLane::drain(std::shared_ptr<State> state) {
    for (;;) {
        std::function<void()> job;
        {
            std::scoped_lock lock(state->mutex);
            if (state->jobs.empty()) {
                state->draining = false;
                co_return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        auto run = [job = std::move(job)] {
            try {
                job();
            } catch (const std::exception& failure) {
                std::cerr << "quill: a serial job ended with an error: " << failure.what() << '\n';
            }
        };
        co_await state->runtime.run_blocking(std::move(run));
    }
}

}  // namespace quill::runtime
