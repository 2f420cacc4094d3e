#pragma once

#include <string>

namespace quill::fs {

// The operating system's description of an error number followed by " (os error N)",
// the form every file command error ends with.
std::string system_error_text(int error_number);

}  // namespace quill::fs
