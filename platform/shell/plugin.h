#pragma once
// A plug-in: a named family of commands called as "plugin:NAME|command", with an
// optional setup that runs when the application starts.

#include <expected>
#include <functional>
#include <string>

#include "command_call.h"

namespace quill::shell {

class App;

struct Plugin {
    std::string name;
    // Runs once, in registration order, after the event loop has started.
    std::function<std::expected<void, std::string>(App&)> setup = {};
    // Gets the call with `name` set to the command part; returns false when the command
    // is not one of its own.
    std::function<bool(CommandCall&)> handle = {};
};

}  // namespace quill::shell
