#pragma once
// Delivers callback payloads (channel envelopes, event payloads) into the page by
// evaluating a call on the injected bridge object, always on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "command_call.h"
#include "main_thread.h"

namespace quill::shell {

class PageLink {
public:
    // `evaluate` runs a script in the page's top frame; it is only called on the main thread.
    using Evaluate = std::function<void(const std::string& script)>;

    PageLink(std::shared_ptr<MainThread> main_thread, Evaluate evaluate);

    // Safe from any thread.
    void deliver(std::uint64_t callback_id, Json payload) const;
    void deliver(std::uint64_t callback_id, const OrderedJson& payload) const;

    // A channel whose messages reach the page's callback `callback_id`.
    Channel open_channel(std::uint64_t callback_id) const;

private:
    std::shared_ptr<MainThread> main_thread_;
    Evaluate evaluate_;
};

}  // namespace quill::shell
