/*
 * Answers where an AI tool's executable lies and gives out a guard that marks it as in use. An
 * access set through set_tool_access wins; otherwise the registered tool manager is wrapped, and
 * with neither, lookups come back empty. The one shared value sits behind a mutex, and callers
 * receive a copy.
 */
#include "tool_access.h"

#include <mutex>

#include "tollan/run/cells.h"

namespace quill::runners {
namespace {

std::mutex access_lock;
ToolAccess& stored() {
    static ToolAccess access;
    return access;
}

tollan::Tool tool_of(std::string_view name) { return tollan::tool_from_name(name).value_or(tollan::Tool::codex); }

// Both functions capture the manager by value, so they stay usable after this call returns.
ToolAccess manager_access(tollan::Tollan manager) {
    return {
        .find = [manager](std::string_view tool) -> std::optional<std::filesystem::path> {
            auto found = manager.find(tool_of(tool));
            if (!found) return std::nullopt;
            return found->path;
        },
        .begin = [manager](std::string_view tool) -> std::shared_ptr<void> {
            // shared_ptr<void> hides the type but still destroys the InUse when its last copy
            // goes.
            return std::make_shared<tollan::InUse>(manager.begin(tool_of(tool)));
        },
    };
}

}  // namespace

void set_tool_access(ToolAccess access) {
    std::lock_guard lock(access_lock);
    stored() = std::move(access);
}

ToolAccess tool_access() {
    {
        std::lock_guard lock(access_lock);
        // Both functions must be set; an access with just one is passed over as a whole.
        if (stored().find && stored().begin) return stored();
    }
    // The tollan plug-in registers the application's tool manager at its setup; before
    // that no tool is found.
    if (auto manager = tollan::run::cell::get()) return manager_access(*manager);
    return {
        .find = [](std::string_view) -> std::optional<std::filesystem::path> { return std::nullopt; },
        .begin = [](std::string_view) -> std::shared_ptr<void> { return nullptr; },
    };
}

runtime::Command tool_command(std::string_view tool, const std::filesystem::path& program,
                              std::vector<std::string> args, std::optional<std::filesystem::path> working_dir) {
    auto command = tollan::async_command(tool_of(tool), program);
    // Appended, so arguments that async_command already placed stay in front.
    command.args.insert(command.args.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    command.working_dir = std::move(working_dir);
    return command;
}

}  // namespace quill::runners
