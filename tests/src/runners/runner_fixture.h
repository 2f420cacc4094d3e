#pragma once
// What the runner tests share: a throw-away data root, a runtime, the fake tools of
// stand-ins/tools found as the private copies, a progress channel that keeps what it is
// sent, and the fakes' record of how they were started.

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "platform/shell/command_call.h"
#include "src/runners/tool_access.h"
#include "tests/process_wait.h"
#include "tests/record_lines.h"
#include "tests/scoped_env.h"
#include "tests/src/files/temp_data_root.h"

namespace quill::testing {

inline const std::filesystem::path fake_tools = QUILL_FAKE_TOOLS;

// Keeps every message sent on it, in order.
class ProgressLog {
public:
    shell::Channel channel() {
        return shell::Channel(7, [this](std::uint64_t, const shell::Json& envelope) {
            if (!envelope.contains("message")) return;
            std::lock_guard lock(mutex_);
            messages_.push_back(envelope["message"].get<std::string>());
        });
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

class RunnerTest : public ::testing::Test {
protected:
    RunnerTest() {
        // A closed pipe must answer EPIPE, not end the test, as it does in the application.
        ::signal(SIGPIPE, SIG_IGN);
        runners::set_tool_access({
            .find = [this](std::string_view tool) -> std::optional<std::filesystem::path> {
                if (!installed_) return std::nullopt;
                return fake_tools / std::string(tool);
            },
            .begin = [this](std::string_view) -> std::shared_ptr<void> {
                ++runs_begun_;
                ++runs_in_progress_;
                return std::shared_ptr<void>(nullptr, [this](void*) { --runs_in_progress_; });
            },
        });
    }
    ~RunnerTest() override {
        runners::set_tool_access({});
        // A helper that a failed test left behind must not outlive the test.
        if (std::filesystem::exists(child_pid_file_)) ::kill(std::stoi(TempDataRoot::read(child_pid_file_)), SIGKILL);
    }

    template <class T>
    T run(asio::awaitable<T> task) {
        auto future = asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future);
        return future.get();
    }

    // Starts a task without waiting for it.
    template <class T>
    std::future<T> start(asio::awaitable<T> task) {
        return asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future);
    }

    std::vector<nlohmann::json> record(const std::filesystem::path& file) const { return record_lines(file); }

    TempDataRoot root_;
    std::filesystem::path record_file_ = root_.root() / "record.jsonl";
    std::filesystem::path child_pid_file_ = root_.root() / "child.pid";
    bool installed_ = true;
    std::atomic<int> runs_begun_ = 0;
    std::atomic<int> runs_in_progress_ = 0;
    runtime::Runtime runtime_{2, 2};
};

}  // namespace quill::testing
