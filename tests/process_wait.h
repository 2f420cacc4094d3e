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

}  // namespace quill::testing
