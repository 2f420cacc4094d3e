#pragma once
// The application's own commands: every bare command name the page may call.

#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/shell/command_call.h"
#include "platform/shell/command_row.h"

namespace quill::app {

// The application's command table, in registration order. Task rows run on `runtime`,
// which must outlive the rows.
std::vector<shell::CommandRow> application_commands(runtime::Runtime& runtime);

// The shell's handler for the application's commands; a name that no row has is left to
// the shell's not-found error.
shell::CommandHandler command_handler(runtime::Runtime& runtime);

}  // namespace quill::app
