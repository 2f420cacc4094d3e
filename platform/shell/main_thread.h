#pragma once
// The web view lives on the main thread; answers, channel messages and events produced
// on other threads are carried over to it through this hand-off.

#include <functional>

namespace quill::shell {

class MainThread {
public:
    virtual ~MainThread() = default;
    // Runs the work on the main thread, in the order posted from any one thread.
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace quill::shell
