#pragma once
// What the job tests share: the fake `claude` and `codex` of stand-ins/tools as the
// private copies of a tool store that the runner's cell holds for the whole test
// process, a working folder and a record file of each test's own, and the events a job
// sends. `JobTest` runs Claude jobs and the dispatcher; `FakeCodex` runs the Codex jobs
// with a Codex home of its own.

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "tests/process_wait.h"
#include "tests/record_lines.h"
#include "tests/scoped_env.h"
#include "tests/temp_folder.h"
#include "tollan/core/store.h"
#include "tollan/core/tollan.h"
#include "tollan/run/cells.h"
#include "tollan/run/event_sink.h"

namespace quill::tollan::run::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quill::testing::ended;
using quill::testing::ends_soon;
using quill::testing::eventually;
using quill::testing::read_pid;
using quill::testing::ScopedEnv;
using quill::testing::TempFolder;

// The store holding both fakes, registered once for the process.
inline const fs::path& fake_store() {
    static TempFolder store;
    static const bool registered = [] {
        const auto install = [](const std::string& version_folder, const std::string& executable,
                                const std::string& fake) {
            const fs::path program = store.path() / version_folder / executable;
            quill::testing::write_file(
                program, "#!/bin/sh\nexec node '" QUILL_SOURCE_DIR "/stand-ins/tools/" + fake + "' \"$@\"\n");
            fs::permissions(program, fs::perms::owner_all);
            quill::testing::write_file(store.path() / version_folder / completion_stamp, "test\n");
        };
        install("claude-code/2.1.3", "claude", "claude");
        install("codex/0.46.0", "bin/codex", "codex");
        cell::set(Tollan(Config::make(store.path(), "test")));
        return true;
    }();
    (void)registered;
    return store.path();
}

// Takes a tool's copy out of the store for as long as it lives.
class Uninstalled {
public:
    explicit Uninstalled(const std::string& tool_folder)
        : from_(fake_store() / tool_folder), to_(fake_store() / (tool_folder + ".away")) {
        fs::rename(from_, to_);
    }
    ~Uninstalled() { fs::rename(to_, from_); }
    Uninstalled(const Uninstalled&) = delete;
    Uninstalled& operator=(const Uninstalled&) = delete;

private:
    fs::path from_;
    fs::path to_;
};

// Keeps every event a job sends, in order; the sink may be called from any worker.
class Events {
public:
    EventSink sink() {
        return [this](const std::string& text) {
            std::lock_guard held(lock_);
            texts_.push_back(text);
        };
    }
    std::vector<std::string> texts() const {
        std::lock_guard held(lock_);
        return texts_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
};

class JobTest : public ::testing::Test {
protected:
    JobTest() {
        // A closed pipe must answer EPIPE, not end the test, as it does in the application.
        ::signal(SIGPIPE, SIG_IGN);
        fake_store();
        fs::create_directories(workdir_);
    }

    template <class T>
    T run(asio::awaitable<T> task) {
        return asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future).get();
    }

    template <class T>
    std::future<T> start(asio::awaitable<T> task) {
        return asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future);
    }

    std::vector<nlohmann::json> record() const { return quill::testing::record_lines(record_file_); }

    TempFolder folder_;
    fs::path workdir_ = folder_.path() / "work";
    fs::path record_file_ = folder_.path() / "record.jsonl";
    fs::path child_pid_file_ = folder_.path() / "child.pid";
    runtime::Runtime runtime_{2, 2};
};

class FakeCodex : public ::testing::Test {
protected:
    void SetUp() override { fake_store(); }

    template <class T>
    T wait_for(asio::awaitable<T> work) {
        auto future = asio::co_spawn(runtime_.executor(), std::move(work), asio::use_future);
        EXPECT_EQ(future.wait_for(120s), std::future_status::ready);
        return future.get();
    }

    // One JSON object per call of the fake (and per message its app server received).
    std::vector<nlohmann::json> records() const { return quill::testing::record_lines(record_file_); }

    std::vector<std::string> argv_of(std::string_view command) const {
        for (const auto& line : records()) {
            if (line.contains("argv") && !line["argv"].empty() && line["argv"][0] == command && !line.contains("rpc")) {
                return line["argv"].get<std::vector<std::string>>();
            }
        }
        return {};
    }

    TempFolder work_;
    fs::path home_ = work_.path() / "codex-home";
    fs::path record_file_ = work_.path() / "record.jsonl";
    ScopedEnv home_variable_{"CODEX_HOME", home_.string()};
    ScopedEnv record_variable_{"FAKE_CODEX_RECORD", record_file_.string()};
    runtime::Runtime runtime_{2, 2};
    Events events_;
};

}  // namespace quill::tollan::run::testing
