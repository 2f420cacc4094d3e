#pragma once
// Child processes. Every program is started directly (no shell between), each argument
// passed as exactly one argument.

#include <expected>
#include <string>
#include <vector>

namespace quill::runtime {

// Starts `program` and reaps it in the background. `program` is looked up on PATH when
// it has no slash. Succeeds once the program has been started; its exit status is not
// waited for.
std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace quill::runtime
