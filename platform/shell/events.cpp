#include "events.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace quill::shell {

EventHub::EventHub(PageLink link) : link_(std::move(link)) {}

std::uint64_t EventHub::listen(const std::string& event, std::uint64_t callback_id) {
    std::scoped_lock lock(mutex_);
    const auto id = next_id_++;
    listeners_.emplace(id, Listener{event, callback_id});
    return id;
}

void EventHub::unlisten(const std::string& event, std::uint64_t listener_id) {
    std::scoped_lock lock(mutex_);
    if (auto found = listeners_.find(listener_id); found != listeners_.end() && found->second.event == event) {
        listeners_.erase(found);
    }
}

void EventHub::forget_all() {
    std::scoped_lock lock(mutex_);
    listeners_.clear();
}

void EventHub::emit(const std::string& event, const Json& payload) {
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
    return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

namespace {

// Reads {event, <id_key>} or rejects the call with the reason.
std::optional<std::pair<std::string, std::uint64_t>> read_event_args(const CommandCall& call,
                                                                     const char* id_key) {
    const auto& args = call.args;
    const auto event = args.is_object() ? args.find("event") : args.end();
    if (event == args.end() || !event->is_string() || !is_valid_event_name(event->get<std::string>())) {
        call.resolver.reject("invalid args `event` for command `" + call.name + "`: expected an event name");
        return std::nullopt;
    }
    const auto id = args.find(id_key);
    if (id == args.end() || !id->is_number_unsigned()) {
        call.resolver.reject("invalid args `" + std::string(id_key) + "` for command `" + call.name +
                             "`: expected a callback id");
        return std::nullopt;
    }
    return std::pair{event->get<std::string>(), id->get<std::uint64_t>()};
}

}  // namespace

Plugin event_plugin(EventHub& hub) {
    return Plugin{
        .name = "event",
        .setup = {},
        .handle =
            [&hub](CommandCall& call) {
                if (call.name == "listen") {
                    if (auto args = read_event_args(call, "handler")) {
                        call.resolver.resolve(hub.listen(args->first, args->second));
                    }
                    return true;
                }
                if (call.name == "unlisten") {
                    if (auto args = read_event_args(call, "eventId")) {
                        hub.unlisten(args->first, args->second);
                        call.resolver.resolve(nullptr);
                    }
                    return true;
                }
                return false;
            },
    };
}

}  // namespace quill::shell
