#include "process_plugin.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "registry.h"

namespace quill::shell {

namespace {

// The fresh start learns from it which of its children the old image started.
constexpr const char* handed_over_children = "QUILL_HANDED_OVER_CHILDREN";

// This process's children, as every thread of it lists them.
std::string own_children() {
    std::string pids;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream listed(task.path() / "children");
        for (std::string pid; listed >> pid;) pids += (pids.empty() ? "" : " ") + pid;
    }
    return pids;
}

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
    // The old image's children stay behind as the fresh start's; it must know to reap them.
    setenv(handed_over_children, own_children().c_str(), 1);
    execv(path.c_str(), argv);
    return "restart failed: " + std::string(std::strerror(errno));
}

}  // namespace

std::vector<int> reap_handed_over_children() {
    const char* listed = std::getenv(handed_over_children);
    std::vector<int> pids;
    std::istringstream words(listed ? listed : "");
    for (int pid = 0; words >> pid;) {
        if (pid > 0) pids.push_back(pid);
    }
    unsetenv(handed_over_children);
    for (const int pid : pids) {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        }).detach();
    }
    return pids;
}

Plugin process_plugin() {
    return Plugin{
        .name = "process",
        .setup = [](App&) -> std::expected<void, std::string> {
            reap_handed_over_children();
            return {};
        },
        .handle = command_handler({
            sync_command("restart",
                         []() -> std::expected<void, std::string> { return std::unexpected(restart_self()); }),
        }),
    };
}

}  // namespace quill::shell
