/*
 * Keeps callbacks under numbered tickets and hands the whole set to the thread that fires, which
 * empties the map under the lock and calls them after releasing it.
 */
#include "cancel_signal.h"

#include <utility>
#include <vector>

namespace quill::oauth {

std::uint64_t CancelSignal::listen(Listener listener) {
    std::lock_guard lock(mutex_);
    const auto ticket = next_ticket_++;
    listeners_.emplace(ticket, std::move(listener));
    return ticket;
}

// A ticket that `fire` has already taken is absent, and erasing it does nothing.
void CancelSignal::forget(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    listeners_.erase(ticket);
}

void CancelSignal::fire() {
    std::vector<Listener> woken;
    {
        std::lock_guard lock(mutex_);
        for (auto& [ticket, listener] : listeners_) woken.push_back(std::move(listener));
        listeners_.clear();
    }
    // Outside the lock: a listener may post work that forgets its own ticket.
    for (auto& listener : woken) listener();
}

CancelSignal& sign_in_cancel() {
    static CancelSignal signal;
    return signal;
}

}  // namespace quill::oauth
