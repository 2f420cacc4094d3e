#pragma once
// A command table: the handler that finds a call's row by its exact name and lets the
// row answer it. The application's bare command names and each plug-in's commands are
// such tables; a name that no row has is left to the caller (the shell's not-found
// error, or the next handler).

#include <vector>

#include "command_call.h"
#include "command_row.h"

namespace quill::shell {

CommandHandler command_handler(std::vector<CommandRow> rows);

}  // namespace quill::shell
