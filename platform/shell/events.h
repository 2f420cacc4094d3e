#pragma once
// Event listeners of the page and native emission to them. The page subscribes through
// the core family "event" (plugin:event|listen / unlisten); every listener of a name
// receives the payload alone.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "command_call.h"
#include "page_link.h"
#include "plugin.h"

namespace quill::shell {

class EventHub {
public:
    explicit EventHub(PageLink link);

    // Returns the listener's id, which unlisten takes.
    std::uint64_t listen(const std::string& event, std::uint64_t callback_id);
    void unlisten(const std::string& event, std::uint64_t listener_id);
    // A new page brings its own callbacks; the old page's listeners are gone with it.
    void forget_all();

    // Safe from any thread. The payload reaches the page with its keys in the order they
    // were written.
    void emit(const std::string& event, const OrderedJson& payload);

private:
    struct Listener {
        std::string event;
        std::uint64_t callback_id;
    };

    PageLink link_;
    std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Listener> listeners_;
};

// The core family "event": listen {event, handler} answers the listener id;
// unlisten {event, eventId} answers null.
Plugin event_plugin(EventHub& hub);

// Event names are limited to letters, digits and "-/:_" (as in "tollan://installing").
bool is_valid_event_name(std::string_view name);

}  // namespace quill::shell
