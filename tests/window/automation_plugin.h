#pragma once
// Commands that only the automation build carries, for the window tests.

#include "platform/shell/permission_table.h"
#include "platform/shell/plugin.h"

namespace quill::window_test {

// "automation": channel_order posts a channel's three messages as 0, 2, 1 and then the
// end marker; emit sends a native event {event, payload} to the page's listeners;
// overflow_stack overflows the main thread's stack, for the crash recorder's test.
shell::Plugin automation_plugin();

// The grants of the automation commands to the window main, generated from the files in
// permissions/ and capabilities/ beside this one.
shell::PermissionTable automation_permissions();

}  // namespace quill::window_test
