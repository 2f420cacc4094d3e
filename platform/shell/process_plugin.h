#pragma once
// The plug-in "process": restart replaces the running process with a fresh start of the
// same executable (after an application update).

#include "plugin.h"

namespace quill::shell {

Plugin process_plugin();

}  // namespace quill::shell
