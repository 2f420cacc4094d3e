#include "process_plugin.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "registry.h"

namespace quill::shell {

namespace {

// Returns only when the executable could not be started again.
std::string restart_self() {
    std::error_code error;
    // The path, not /proc/self/exe itself: after an update replaced the file, the link
    // still leads to the old, deleted executable.
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return "restart failed: " + error.message();
    if (constexpr std::string_view deleted = " (deleted)"; path.ends_with(deleted)) {
        path.resize(path.size() - deleted.size());
    }
    // The shipped executable takes no argument, so none is carried over.
    char* const argv[] = {path.data(), nullptr};
    execv(path.c_str(), argv);
    return "restart failed: " + std::string(std::strerror(errno));
}

}  // namespace

Plugin process_plugin() {
    return Plugin{
        .name = "process",
        .setup = {},
        .handle = command_handler({
            sync_command("restart",
                         []() -> std::expected<void, std::string> { return std::unexpected(restart_self()); }),
        }),
    };
}

}  // namespace quill::shell
