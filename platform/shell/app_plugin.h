#pragma once
// The core family "app": version answers the application's version text.

#include <string>

#include "plugin.h"

namespace quill::shell {

Plugin app_plugin(std::string version);

}  // namespace quill::shell
