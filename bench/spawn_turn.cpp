// The floor for an AI turn: a tool started with posix_spawn, its prompt written, its
// output read to the end and its exit reaped, with nothing else around it. Prints the
// median of the rounds in milliseconds.
// Usage: spawn-turn <rounds> <program> [arguments...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

double one_turn(std::vector<char*>& argv) {
    const auto started = std::chrono::steady_clock::now();
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    const std::string prompt = "What does part 5 test?";
    if (write(input[1], prompt.data(), prompt.size()) < 0) std::exit(1);
    close(input[1]);
    char buffer[8192];
    while (read(output[0], buffer, sizeof buffer) > 0) {}
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int rounds = std::atoi(argv[1]);
    std::vector<char*> tool(argv + 2, argv + argc);
    tool.push_back(nullptr);
    one_turn(tool);  // warm the file cache like the window's first turn does
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(one_turn(tool));
    std::sort(times.begin(), times.end());
    std::printf("%.3f\n", times[times.size() / 2]);
    return 0;
}
