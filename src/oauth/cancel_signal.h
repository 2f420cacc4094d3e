#pragma once
// A signal without memory: firing it wakes the listeners registered at that instant and
// nothing else, so a cancel sent while no sign-in waits is not held against the next one.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace quill::oauth {

class CancelSignal {
public:
    using Listener = std::function<void()>;

    // Returns a ticket for `forget`; the listener runs on the thread that fires.
    std::uint64_t listen(Listener listener);
    void forget(std::uint64_t ticket);
    void fire();

private:
    std::mutex mutex_;
    std::uint64_t next_ticket_ = 0;
    std::map<std::uint64_t, Listener> listeners_;
};

// The process-wide signal shared by the wait and the cancel command, made on first use.
CancelSignal& sign_in_cancel();

}  // namespace quill::oauth
