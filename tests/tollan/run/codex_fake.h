#pragma once
// The fake `codex` of stand-ins/tools behind a private tool store that the job runner's
// cell holds for the whole test process, a Codex home and a record file of the test's
// own, and the events a job sends.

#include <gtest/gtest.h>
#include <signal.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "tests/tollan/temp_folder.h"
#include "tollan/core/store.h"
#include "tollan/core/tollan.h"
#include "tollan/run/cells.h"
#include "tollan/run/event_sink.h"

namespace quill::tollan::run::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quill::testing::TempFolder;

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline bool gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// Killed processes are reaped by whoever is their parent; give that a generous moment.
inline bool ends_soon(pid_t pid) {
    for (int i = 0; i < 600 && !gone(pid); ++i) std::this_thread::sleep_for(50ms);
    return gone(pid);
}

inline pid_t read_pid(const fs::path& file) {
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

// The store holding the fake, registered once for the process.
inline const fs::path& fake_store() {
    static TempFolder store;
    static const bool registered = [] {
        const fs::path program = store.path() / "codex/0.46.0/bin/codex";
        quill::testing::write_file(program,
                                   "#!/bin/sh\nexec node '" QUILL_SOURCE_DIR "/stand-ins/tools/codex' \"$@\"\n");
        fs::permissions(program, fs::perms::owner_all);
        quill::testing::write_file(store.path() / "codex/0.46.0" / completion_stamp, "test\n");
        cell::set(Tollan(Config::make(store.path(), "test")));
        return true;
    }();
    (void)registered;
    return store.path();
}

// What a job sent, in order; the sink may be called from any worker.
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
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(record_file_);
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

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
