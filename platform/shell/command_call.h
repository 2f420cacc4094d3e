#pragma once
// What the shell hands to a command handler for one call from the page, and how the
// handler answers it. Any thread may answer or send on a channel; the shell carries
// the delivery over to the main thread, where the web view lives.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "permission_table.h"

namespace quill::shell {

using Json = nlohmann::json;
// A plug-in's records go out with their fields in the order they were written; an
// answer built as Json keeps its sorted order on the way out.
using OrderedJson = nlohmann::ordered_json;

// Settles one call exactly once; later answers are ignored.
class Resolver {
public:
    using Deliver = std::function<void(bool ok, OrderedJson value)>;

    explicit Resolver(Deliver deliver);

    void resolve(OrderedJson value) const;
    void reject(OrderedJson error) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The text that settles a page's call: {"ok":true,"value":...} or {"error":...,"ok":false}.
std::string answer_text(bool ok, OrderedJson value);

// A one-way channel created by the page. Messages are numbered in send order and the
// page delivers them in that order; closing sends the end marker after the last one.
class Channel {
public:
    using Post = std::function<void(std::uint64_t callback_id, Json envelope)>;

    Channel(std::uint64_t callback_id, Post post);

    std::uint64_t id() const;
    void send(const std::string& message) const;
    void close() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// In an argument object a channel travels as {"__quillChannel": <callback id>}.
inline constexpr const char* channel_reference_key = "__quillChannel";

// Where a call came from, as the web view reports it.
struct CallOrigin {
    std::string url;          // the address of the window's top frame
    bool main_frame = false;  // sent by the top frame's bridge, not by a frame inside the page
    std::string window;       // the calling window's label
};

struct CommandCall {
    std::string name;
    Json args;
    Resolver resolver;
    CallOrigin origin;
    // Turns a channel reference found in the arguments into a channel bound to this page.
    std::function<Channel(std::uint64_t callback_id)> open_channel;
    // What the permission table lets a command that honours scopes act on.
    ScopeSet scope = {};
};

// The handler for bare command names. Returns false when the name is not one of its
// commands; the shell then rejects the call with its not-found error.
using CommandHandler = std::function<bool(CommandCall&)>;

}  // namespace quill::shell
