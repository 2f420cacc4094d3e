// Calls process restart once; the fresh start, told by the environment, reports itself:
// whether it got arguments, and whether it reaped the child the old image left behind
// while leaving its own children alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/shell/process_plugin.h"

namespace {

// A child that ends at once and stays a zombie until its parent waits for it.
pid_t short_lived_child() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    return pid;
}

// The process state letter from /proc, or 0 once the process is gone.
char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const auto after_name = line.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= line.size() ? 0 : line[after_name + 2];
}

int report_fresh_start(int argc) {
    const pid_t handed_over = static_cast<pid_t>(std::atoi(std::getenv("QUILL_TEST_LEFT_CHILD")));
    const pid_t own = short_lived_child();
    // Until it has ended it is no zombie yet; waiting without reaping settles that.
    siginfo_t ended{};
    waitid(P_PID, static_cast<id_t>(own), &ended, WEXITED | WNOWAIT);
    const auto reaped = quill::shell::reap_handed_over_children();
    // The reaper runs in the background: wait for the zombie to go, with a generous ceiling.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state_of(handed_over) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("restarted %s arguments\n", argc == 1 ? "without" : "with");
    std::printf("left child %s\n",
                std::ranges::count(reaped, handed_over) == 1 && state_of(handed_over) == 0 ? "reaped" : "not reaped");
    std::printf("own child %s\n", state_of(own) == 'Z' ? "left alone" : "taken");
    waitpid(own, nullptr, 0);
    return 0;
}

}  // namespace

int main(int argc, char**) {
    if (std::getenv("QUILL_RESTARTED")) return report_fresh_start(argc);
    setenv("QUILL_RESTARTED", "1", 1);
    setenv("QUILL_TEST_LEFT_CHILD", std::to_string(short_lived_child()).c_str(), 1);
    auto plugin = quill::shell::process_plugin();
    quill::shell::CommandCall call{
        .name = "restart",
        .args = quill::shell::Json::object(),
        .resolver = quill::shell::Resolver(
            [](bool, quill::shell::Json error) { std::printf("restart failed: %s\n", error.dump().c_str()); }),
        .origin = {},
        .open_channel = {},
    };
    plugin.handle(call);
    return 1;
}
