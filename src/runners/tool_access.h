#pragma once
// How the runners reach the AI tools: the private copy's executable, and the in-use
// guard that keeps upkeep from removing a version while it runs. The runners never fall
// back to a `claude` or `codex` on the search path: a tool the application did not
// install is one it has not checked.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/process.h"
#include "tollan/core/launch.h"
#include "tollan/core/tollan.h"

namespace quill::runners {

struct ToolAccess {
    // "claude" or "codex" → the executable of its private copy, or none.
    std::function<std::optional<std::filesystem::path>(std::string_view tool)> find;
    // Held from before the tool starts until the command answers.
    std::function<std::shared_ptr<void>(std::string_view tool)> begin;
};

// Tests and the automation build may set the access; otherwise the tools are found
// through the tool manager the tollan plug-in registered: its private copies (and a user
// install only where its settings allow one), with its in-use counts.
void set_tool_access(ToolAccess access);
ToolAccess tool_access();

// A command for the tool as the tool manager launches it: directly, in a process group
// of its own, without the tool's credential variables, so a turn always runs on the
// learner's signed-in account.
runtime::Command tool_command(std::string_view tool, const std::filesystem::path& program,
                              std::vector<std::string> args,
                              std::optional<std::filesystem::path> working_dir = std::nullopt);

}  // namespace quill::runners
