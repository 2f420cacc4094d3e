#pragma once

#include <expected>
#include <string>

namespace quill::app {

// A fixed English greeting with the name; it never fails.
std::expected<std::string, std::string> greet(const std::string& name);

}  // namespace quill::app
