#pragma once

#include <vector>

#include "command_row.h"

namespace quill::app {

// The application's command table, in registration order.
std::vector<CommandRow> application_commands();

}  // namespace quill::app
