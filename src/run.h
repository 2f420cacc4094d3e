#pragma once
// Start-up of the desktop application: assembles the shell and runs it until the window
// closes.

#include <functional>
#include <string>
#include <vector>

#include "platform/shell/permission_table.h"
#include "platform/shell/plugin.h"
#include "platform/shell/updater_plugin.h"
#include "tollan/plugin/plugin.h"

namespace quill::app {

// What only a test build of the executable adds.
struct TestHooks {
    bool allow_automation = false;
    // Changes the tollan plug-in's settings (release sources, upkeep interval) before it is built.
    std::function<void(tollan::plugin::Builder&)> tollan;
    // Registered after the application's own plug-ins.
    std::vector<shell::Plugin> plugins;
    // Grants for the test plug-ins, added to the built-in permission table.
    shell::PermissionTable permissions;
    // An outside origin whose pages the window may load (see RunOptions).
    std::string outside_test_origin;
    // A script run in the page before its own (see RunOptions).
    std::string test_page_script;
    // The self-updater's feed, authority and key for a local stand-in.
    shell::UpdaterOptions updater;
};

// Returns the process exit status: 0 when the window closed, 101 when start-up failed.
int run(TestHooks hooks = {});

}  // namespace quill::app
