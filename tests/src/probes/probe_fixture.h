#pragma once
// What the probe tests share: a throw-away data root as the working directory, a folder
// of fake tools put first on PATH, and git run in a given folder for setting up
// repositories.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/process.h"
#include "tests/scoped_env.h"
#include "tests/src/files/temp_data_root.h"
#include "tests/temp_folder.h"

namespace quill::testing {

// Waits (up to 30 s) until the process is gone or a zombie nobody has reaped yet.
inline bool process_gone(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (::kill(pid, 0) != 0) return true;
        const std::string stat = TempDataRoot::read("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class ProbeTest : public ::testing::Test {
protected:
    const std::filesystem::path& root() const { return data_root_.root(); }

    // A shell script named `name` in the fake tools folder, found before the real tool.
    void fake_tool(const std::string& name, const std::string& body) {
        const auto path = tools_.path() / name;
        TempDataRoot::write(path, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        if (!fakes_on_path_) {
            const char* path_now = std::getenv("PATH");
            path_.emplace("PATH", tools_.path().string() + ":" + (path_now ? path_now : "/usr/bin:/bin"));
            fakes_on_path_ = true;
        }
    }

    // Runs git in `folder`; the test fails when it does not succeed.
    static std::string git(const std::filesystem::path& folder, std::vector<std::string> args) {
        std::vector<std::string> all = {"-c", "user.name=Quill Test",   "-c", "user.email=test@quill.invalid",
                                        "-c", "init.defaultBranch=main"};
        all.insert(all.end(), args.begin(), args.end());
        auto finished =
            runtime::run_to_end({.program = "git", .args = all, .environment = std::nullopt, .working_dir = folder}, {},
                                std::chrono::seconds(60));
        EXPECT_TRUE(finished && finished->exit_code == 0)
            << "git " << args.front() << ": " << (finished ? finished->err : finished.error());
        return finished ? finished->out : std::string();
    }

    TempDataRoot data_root_;
    TempFolder tools_;
    std::optional<ScopedEnv> path_;
    bool fakes_on_path_ = false;
};

}  // namespace quill::testing
