/*
 * Turns payloads into scripts on the calling thread and posts their evaluation to the main thread.
 */
#include "page_link.h"

#include "bridge_script.h"

namespace quill::shell {

PageLink::PageLink(std::shared_ptr<MainThread> main_thread, Evaluate evaluate)
    : main_thread_(std::move(main_thread)), evaluate_(std::move(evaluate)) {}

void PageLink::deliver(std::uint64_t callback_id, Json payload) const {
    // The work owns copies of the evaluator and the script, so it can run after this link is gone.
    main_thread_->post([evaluate = evaluate_, script = callback_script(callback_id, payload)] { evaluate(script); });
}

void PageLink::deliver(std::uint64_t callback_id, const OrderedJson& payload) const {
    main_thread_->post([evaluate = evaluate_, script = callback_script(callback_id, payload)] { evaluate(script); });
}

Channel PageLink::open_channel(std::uint64_t callback_id) const {
    // The channel keeps its own copy of the link, not a pointer to this one.
    return Channel(callback_id,
                   [link = *this](std::uint64_t id, Json envelope) { link.deliver(id, std::move(envelope)); });
}

}  // namespace quill::shell
