#pragma once
// Waiting on what a test started: a condition polled, the end of a process, and the pid a
// stand-in tool writes for the child it starts.

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace quill::testing {

// Polls (up to 60 s) until the condition holds.
template <class Condition>
bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

inline bool gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// Gone, or a zombie that its parent has not reaped yet.
inline bool ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Killed processes are reaped by whoever is their parent; give that a generous moment.
inline bool ends_soon(pid_t pid) {
    return eventually([pid] { return gone(pid); });
}

// A process whose parent may not reap it, such as a tool's orphaned child.
inline bool process_ends(pid_t pid) {
    return eventually([pid] { return ended(pid); });
}

// The pid a stand-in wrote to `file`, once the file holds a whole one, else 0.
inline pid_t read_pid(const std::filesystem::path& file) {
    pid_t pid = 0;
    const bool found = eventually([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> pid) && pid > 0;
    });
    return found ? pid : 0;
}

// Runs `attempt(limit)` until the stand-in tool got as far as starting its helper (the pid file
// exists), doubling the limit each time: on a busy machine a tool can take longer to start than
// a short limit, and a tool stopped before its helper started leaves nothing to check.
template <class Attempt>
auto with_helper_started(const std::filesystem::path& pid_file, std::chrono::milliseconds limit, Attempt attempt) {
    for (;; limit *= 2) {
        std::filesystem::remove(pid_file);
        auto result = attempt(limit);
        if (std::filesystem::exists(pid_file) || limit >= std::chrono::minutes(1)) return result;
    }
}

}  // namespace quill::testing
