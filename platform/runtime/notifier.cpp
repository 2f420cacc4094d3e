#include "notifier.h"

#include <mutex>
#include <system_error>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace quill::runtime {

// Waiters park on a timer that never expires; notify cancels it. Every touch of the
// timer happens under the mutex, since asio objects are not safe to share unguarded.
struct Notifier::State {
    explicit State(asio::any_io_executor executor)
        : parked(std::move(executor), asio::steady_timer::time_point::max()) {}

    std::mutex mutex;
    bool fired = false;
    asio::steady_timer parked;
};

Notifier::Notifier(asio::any_io_executor executor) : state_(std::make_shared<State>(std::move(executor))) {}

void Notifier::notify() const {
    std::lock_guard lock(state_->mutex);
    if (state_->fired) return;
    state_->fired = true;
    state_->parked.cancel();
}

bool Notifier::notified() const {
    std::lock_guard lock(state_->mutex);
    return state_->fired;
}

asio::awaitable<void> Notifier::wait() const {
    // The frame's own reference keeps the state alive while parked. The initiation is
    // named, not a temporary: g++ 12 destroys a capturing lambda written inside a
    // co_await expression twice.
    const std::shared_ptr<State> state = state_;
    auto initiation = [raw = state.get()](auto handler) {
        std::lock_guard lock(raw->mutex);
        if (raw->fired) {
            asio::post(raw->parked.get_executor(),
                       [handler = std::move(handler)]() mutable { std::move(handler)(std::error_code{}); });
            return;
        }
        // The cancellation slot stays bound so that a race lost in with_timeout ends
        // this wait instead of leaving it parked.
        auto slot = asio::get_associated_cancellation_slot(handler);
        raw->parked.async_wait(
            asio::bind_cancellation_slot(slot, [raw, handler = std::move(handler)](std::error_code error) mutable {
                bool fired;
                {
                    std::lock_guard lock(raw->mutex);
                    fired = raw->fired;
                }
                std::move(handler)(fired ? std::error_code{} : error);
            }));
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::error_code)>(initiation,
                                                                                        asio::use_awaitable);
}

}  // namespace quill::runtime
