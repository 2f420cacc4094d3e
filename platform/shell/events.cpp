/*
 * Keeps the page's subscriptions in a map from listener id to event name and page callback id, and
 * sends a native payload to the callbacks whose name matches. The page fills and empties the map
 * through the two commands at the end, while native code calls emit. One mutex guards the map and
 * the id counter, and emit releases it before it delivers.
 */
#include "events.h"

#include <algorithm>
#include <cctype>
#include <expected>
#include <vector>

#include "registry.h"

namespace quill::shell {

EventHub::EventHub(PageLink link) : link_(std::move(link)) {}

std::uint64_t EventHub::listen(const std::string& event, std::uint64_t callback_id) {
    std::scoped_lock lock(mutex_);
    // Ids are not reused, even after forget_all, so an id left over from an old page cannot remove
    // a new page's listener.
    const auto id = next_id_++;
    listeners_.emplace(id, Listener{event, callback_id});
    return id;
}

void EventHub::unlisten(const std::string& event, std::uint64_t listener_id) {
    std::scoped_lock lock(mutex_);
    // Both id and name must match; otherwise the map stays as it is and the caller is not told.
    if (auto found = listeners_.find(listener_id); found != listeners_.end() && found->second.event == event) {
        listeners_.erase(found);
    }
}

void EventHub::forget_all() {
    std::scoped_lock lock(mutex_);
    listeners_.clear();
}

void EventHub::emit(const std::string& event, const OrderedJson& payload) {
    // Copying the ids first means delivery runs without the lock, so a delivery that led back into
    // listen or unlisten would not deadlock. A listener removed in between can still get this
    // payload.
    std::vector<std::uint64_t> callbacks;
    {
        std::scoped_lock lock(mutex_);
        for (const auto& [id, listener] : listeners_) {
            if (listener.event == event) callbacks.push_back(listener.callback_id);
        }
    }
    for (const auto callback_id : callbacks) link_.deliver(callback_id, payload);
}

bool is_valid_event_name(std::string_view name) {
    // Taking each byte as unsigned char matters because isalnum is undefined for negative values
    // other than EOF.
    return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

namespace {

// An event name: text within is_valid_event_name.
struct EventName {
    std::string_view key;
    using Value = std::string;
};

ArgumentResult<std::string> read_argument(const ArgumentSource& source, EventName argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    // The type is tested first, since get_ref throws on a value that is not a string.
    if (!value->is_string() || !is_valid_event_name(value->get_ref<const std::string&>())) {
        return wrong_argument(source, argument.key, "an event name", *value);
    }
    return value->get<std::string>();
}

}  // namespace

// The handlers capture the hub by reference, so it must outlive the plug-in.
Plugin event_plugin(EventHub& hub) {
    return Plugin{
        .name = "event",
        .setup = {},
        .handle = command_handler({
            sync_command(
                "listen",
                [&hub](const std::string& event, std::uint64_t handler) -> std::expected<std::uint64_t, std::string> {
                    return hub.listen(event, handler);
                },
                EventName{"event"}, arg::Count{"handler"}),
            sync_command(
                "unlisten",
                [&hub](const std::string& event, std::uint64_t listener_id) -> std::expected<void, std::string> {
                    hub.unlisten(event, listener_id);
                    return {};
                },
                EventName{"event"}, arg::Count{"eventId"}),
        }),
    };
}

}  // namespace quill::shell
