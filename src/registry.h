#pragma once
// The command registry: the shell's handler for every bare command name from the page.
// The rows live in commands.cpp; a name that no row has is left to the shell's
// not-found error.

#include <vector>

#include "command_row.h"
#include "platform/runtime/runtime.h"
#include "platform/shell/command_call.h"

namespace quill::app {

// The handler for the application's own commands. `runtime` must outlive it.
shell::CommandHandler command_handler(runtime::Runtime& runtime);

// The same over any rows (tests build their own).
shell::CommandHandler command_handler(runtime::Runtime& runtime, std::vector<CommandRow> rows);

}  // namespace quill::app
