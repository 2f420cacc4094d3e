#pragma once
// A stand-in server started for one test: a Python script on 127.0.0.1 with ports of its
// choosing, in a process group of its own. It ends when its standard input closes (with this
// object, or with the test); the object also stops and reaps it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ready_line.h"

extern char** environ;

namespace quill::testing {

class StandInProcess {
public:
    // `arguments` follow `python3 <script>`; `who` names the stand-in in the error texts.
    StandInProcess(const std::string& script, const std::vector<std::string>& arguments, const std::string& who) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0 || ::pipe2(lifeline_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<const char*> argv = {"python3", script.c_str()};
        for (const auto& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back("--exit-with-stdin");
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, lifeline_[0], STDIN_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int failed =
            posix_spawnp(&pid_, "python3", &actions, &attributes, const_cast<char**>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        ::close(lifeline_[0]);
        if (failed != 0) {
            ::close(ends[0]);
            ::close(lifeline_[1]);
            throw std::runtime_error(who + " did not start");
        }
        ready_ = nlohmann::json::parse(read_ready_line(ends[0], who));
        ::close(ends[0]);
    }

    ~StandInProcess() {
        ::close(lifeline_[1]);
        ::killpg(pid_, SIGTERM);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    // The line the server printed once it listened.
    const nlohmann::json& ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int lifeline_[2] = {-1, -1};
    nlohmann::json ready_;
};

}  // namespace quill::testing
