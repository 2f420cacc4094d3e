#pragma once
// The release-server stand-in for one test: started on 127.0.0.1 with a port of its
// choosing and a test authority of its own, stopped (and reaped) when the test ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/ready_line.h"

extern char** environ;

namespace quill::testing {

class ReleaseServer {
public:
    ReleaseServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-release-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0 || ::pipe2(lifeline_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        const std::string script = std::string(QUILL_SOURCE_DIR) + "/stand-ins/release-server/server.py";
        const std::string certs = (folder_ / "certs").string();
        // The server ends when its standard input closes: with this object, or with the test.
        const char* argv[] = {"python3", script.c_str(), "--certs", certs.c_str(), "--exit-with-stdin", nullptr};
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
            throw std::runtime_error("the release server did not start");
        }
        const std::string line = read_ready_line(ends[0], "the release server");
        ::close(ends[0]);
        const auto ready = nlohmann::json::parse(line);
        port_ = ready.at("port").get<int>();
        http_port_ = ready.at("http_port").get<int>();
        ca_ = ready.at("ca").get<std::string>();
    }

    ~ReleaseServer() {
        ::close(lifeline_[1]);
        if (pid_ > 0) {
            ::killpg(pid_, SIGTERM);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;

    // The https origin of one misbehaviour (see the server's own description).
    std::string base(const std::string& mode = "ok") const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/s/" + mode;
    }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string http_origin() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
    const std::filesystem::path& ca() const { return ca_; }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int lifeline_[2] = {-1, -1};
    int port_ = 0;
    int http_port_ = 0;
    std::filesystem::path ca_;
};

}  // namespace quill::testing
