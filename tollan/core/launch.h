#pragma once
// Where a copy of a tool that the user installed may lie, and how a found executable is
// started: always directly, in a process group of its own (so a time-out ends the whole
// tree, short queries included), without the tool's credential and endpoint variables
// and without a request for backtraces.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/process.h"
#include "tool.h"

namespace quill::tollan {

// The variables a tool child never sees, whatever the application was started with.
std::vector<std::string_view> removed_variables(Tool tool);

// Default places of a user install, in priority order. Without a known home folder the
// home-relative places are left out rather than looked up relative to the working folder.
std::vector<std::filesystem::path> user_candidates(Tool tool);

// The first candidate that is a regular file; else the user's login shell is asked with
// "command -v" (8 seconds at most, killed and reaped past that).
std::optional<std::filesystem::path> find_user(const std::string& program,
                                               const std::vector<std::filesystem::path>& candidates);

// The first non-blank line decides: an absolute path is the answer, anything else none.
std::optional<std::filesystem::path> pick_lookup_line(std::string_view text);

struct LaunchTarget {
    std::filesystem::path program;
    std::optional<std::filesystem::path> argument;
    bool operator==(const LaunchTarget&) const = default;
};

// An npm command shim is started through what it points at; everything else as itself.
LaunchTarget program_for(const std::filesystem::path& executable);
std::optional<std::string> npm_shim_target(std::string_view shim);

// A command for the tool, not yet started; callers add arguments and a working folder.
// Short queries run it with runtime::run_to_end on the blocking pool, long runs with
// runtime::Child on the workers; both lead their own process group.
runtime::Command blocking_command(Tool tool, const std::filesystem::path& executable);
runtime::Command async_command(Tool tool, const std::filesystem::path& executable);

}  // namespace quill::tollan
