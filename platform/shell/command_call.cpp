#include "command_call.h"

#include <atomic>

namespace quill::shell {

struct Resolver::State {
    Deliver deliver;
    std::atomic<bool> settled = false;

    void settle(bool ok, OrderedJson value) {
        if (!settled.exchange(true)) deliver(ok, std::move(value));
    }

    // A call whose handler dropped it unanswered would leave the page waiting forever.
    ~State() { settle(false, "command ended without an answer"); }
};

Resolver::Resolver(Deliver deliver) : state_(std::make_shared<State>()) { state_->deliver = std::move(deliver); }

void Resolver::resolve(OrderedJson value) const { state_->settle(true, std::move(value)); }

void Resolver::reject(OrderedJson error) const { state_->settle(false, std::move(error)); }

std::string answer_text(bool ok, OrderedJson value) {
    // The envelope's own keys stay in the order they have always had.
    auto envelope = ok ? OrderedJson{{"ok", true}, {"value", std::move(value)}}
                       : OrderedJson{{"error", std::move(value)}, {"ok", false}};
    return envelope.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

struct Channel::State {
    std::uint64_t callback_id;
    Post post;
    std::atomic<std::uint64_t> next_index = 0;
    std::atomic<bool> closed = false;

    // The end marker carries the number after the last message, so the page can
    // release the channel only once every earlier message has arrived.
    void close() {
        if (closed.exchange(true)) return;
        post(callback_id, Json{{"index", next_index.load()}, {"end", true}});
    }

    ~State() { close(); }
};

Channel::Channel(std::uint64_t callback_id, Post post) : state_(std::make_shared<State>()) {
    state_->callback_id = callback_id;
    state_->post = std::move(post);
}

std::uint64_t Channel::id() const { return state_->callback_id; }

void Channel::send(const std::string& message) const {
    if (state_->closed) return;
    const auto index = state_->next_index.fetch_add(1);
    state_->post(state_->callback_id, Json{{"index", index}, {"message", message}});
}

void Channel::close() const { state_->close(); }

}  // namespace quill::shell
