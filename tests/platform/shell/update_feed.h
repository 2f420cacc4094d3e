#pragma once
// The update-feed stand-in for one test: started on 127.0.0.1 with a port of its choosing
// and a test authority of its own, serving the feed and packages of `root`; stopped (and
// reaped) when the test ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/ready_line.h"

extern char** environ;

namespace quill::testing {

class UpdateFeed {
public:
    explicit UpdateFeed(const std::filesystem::path& root) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0 || ::pipe2(lifeline_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        const std::string script = std::string(QUILL_SOURCE_DIR) + "/stand-ins/update-feed/server.py";
        const std::string certs = (root / "certs").string();
        const std::string served = root.string();
        // The server ends when its standard input closes: with this object, or with the test.
        const char* argv[] = {"python3", script.c_str(), "--certs",           certs.c_str(),
                              "--root",  served.c_str(), "--exit-with-stdin", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, lifeline_[0], STDIN_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int failed = posix_spawnp(&pid_, "python3", &actions, &attributes, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        ::close(lifeline_[0]);
        if (failed != 0) {
            ::close(ends[0]);
            throw std::runtime_error("the update feed did not start");
        }
        const auto ready = nlohmann::json::parse(read_ready_line(ends[0], "the update feed"));
        ::close(ends[0]);
        port_ = ready.at("port").get<int>();
        ca_ = ready.at("ca").get<std::string>();
    }

    ~UpdateFeed() {
        ::close(lifeline_[1]);
        if (pid_ > 0) {
            ::killpg(pid_, SIGTERM);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }
    UpdateFeed(const UpdateFeed&) = delete;
    UpdateFeed& operator=(const UpdateFeed&) = delete;

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& ca() const { return ca_; }

private:
    pid_t pid_ = -1;
    int lifeline_[2] = {-1, -1};
    int port_ = 0;
    std::filesystem::path ca_;
};

}  // namespace quill::testing
