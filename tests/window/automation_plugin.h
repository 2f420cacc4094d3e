#pragma once
// Commands that only the automation build carries, for the window tests.

#include "platform/shell/plugin.h"

namespace quill::window_test {

// "automation": channel_order posts a channel's three messages as 0, 2, 1 and then the
// end marker; emit sends a native event {event, payload} to the page's listeners.
shell::Plugin automation_plugin();

}  // namespace quill::window_test
