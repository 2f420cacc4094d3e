#pragma once
// How the runners reach the AI tools: the private copy's executable, and the in-use
// guard that keeps upkeep from removing a version while it runs. Set once at start-up
// from the tool manager; until then no tool is found. The runners never fall back to a
// `claude` or `codex` on the search path: a tool the application did not install is one
// it has not checked.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::runners {

struct ToolAccess {
    // "claude" or "codex" → the executable of its private copy, or none.
    std::function<std::optional<std::filesystem::path>(std::string_view tool)> find;
    // Held from before the tool starts until the command answers.
    std::function<std::shared_ptr<void>(std::string_view tool)> begin;
};

void set_tool_access(ToolAccess access);
ToolAccess tool_access();

// The application's environment without the tool's credential variables, so a turn
// always runs on the learner's signed-in account.
std::vector<std::string> launch_environment(std::string_view tool);

}  // namespace quill::runners
