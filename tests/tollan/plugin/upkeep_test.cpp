// One upkeep pass over a tool store of the test's own: what the page hears and what the
// upkeep log keeps. The release sources point at a port where nothing listens, so every
// download fails at once.

#include "tollan/plugin/upkeep.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/temp_folder.h"

namespace quill::tollan::plugin {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

struct Heard {
    std::mutex lock;
    std::vector<std::pair<std::string, ordered_json>> events;
};

Config unreachable_sources(const fs::path& store) {
    Config config = Config::make(store, "test");
    const std::string nowhere = "http://127.0.0.1:1";
    config.sources.claude_base = nowhere + "/claude";
    for (auto& source : config.sources.codex_sources) {
        source.latest_url = nowhere + "/codex/latest";
        source.download_prefix = nowhere + "/codex/download";
    }
    config.sources.codex_github = nowhere + "/github";
    return config;
}

// A current copy of the tool, checked just now, so the pass leaves it alone.
void current_copy(const fs::path& store, const std::string& tool_folder, const std::string& executable, bool checked) {
    testing::write_file(store / tool_folder / "1.0.0" / executable, "#!/bin/sh\n");
    testing::write_file(store / tool_folder / "1.0.0" / completion_stamp, "digest\n");
    if (checked) mark_checked(store / tool_folder);
}

class UpkeepPass : public ::testing::Test {
protected:
    bool pass(const Tollan& tollan) {
        UpkeepLog log(store_.path() / "tollan.log");
        Emit emit = [this](const std::string& event, const ordered_json& payload) {
            std::lock_guard held(heard_.lock);
            heard_.events.emplace_back(event, payload);
        };
        auto future = asio::co_spawn(runtime_.executor(), upkeep_pass(tollan, runtime_, emit, log), asio::use_future);
        EXPECT_EQ(future.wait_for(120s), std::future_status::ready);
        return future.get();
    }
    std::string log_text() const {
        return fs::exists(store_.path() / "tollan.log") ? testing::read_file(store_.path() / "tollan.log") : "";
    }

    testing::TempFolder store_;
    runtime::Runtime runtime_{2, 2};
    Heard heard_;
};

TEST_F(UpkeepPass, MissingToolsAreAnnouncedAndTheOutcomeSentEvenWhenTheInstallFailed) {
    current_copy(store_.path(), "claude-code", "claude", true);
    const Tollan tollan(unreachable_sources(store_.path()));
    EXPECT_TRUE(pass(tollan));

    ASSERT_EQ(heard_.events.size(), 2u);
    EXPECT_EQ(heard_.events[0].first, "tollan://installing");
    EXPECT_EQ(heard_.events[0].second.dump(), R"(["codex"])");
    EXPECT_EQ(heard_.events[1].first, "tollan://updated");
    // The report's fields in its own order, and each failure's as well.
    const std::string report = heard_.events[1].second.dump();
    EXPECT_TRUE(report.starts_with(
        R"({"installed":[],"updated":[],"failed":[{"code":"install_failed","tool":"codex","detail":)"))
        << report;

    const std::string log = log_text();
    EXPECT_NE(log.find("upkeep failed for codex: install_failed: "), std::string::npos) << log;
}

// The page hears nothing of a pass that changed nothing, so its failure lives in the log.
TEST_F(UpkeepPass, AFailedDailyCheckIsLoggedThoughNoEventIsSent) {
    current_copy(store_.path(), "claude-code", "claude", false);
    current_copy(store_.path(), "codex", "bin/codex", true);
    const Tollan tollan(unreachable_sources(store_.path()));
    EXPECT_FALSE(pass(tollan));
    EXPECT_TRUE(heard_.events.empty());
    EXPECT_NE(log_text().find("upkeep failed for claude: "), std::string::npos) << log_text();
}

TEST_F(UpkeepPass, CurrentCopiesGiveNoEventAndNoLog) {
    current_copy(store_.path(), "claude-code", "claude", true);
    current_copy(store_.path(), "codex", "bin/codex", true);
    const Tollan tollan(unreachable_sources(store_.path()));
    EXPECT_FALSE(pass(tollan));
    EXPECT_TRUE(heard_.events.empty());
    EXPECT_EQ(log_text(), "");
}

TEST(UpkeepLogFile, StaysWithinItsBound) {
    testing::TempFolder folder;
    UpkeepLog log(folder.path() / "tollan.log", 100);
    for (int i = 0; i < 20; ++i) log.write("upkeep failed for codex: install_failed: line " + std::to_string(i));
    EXPECT_LE(fs::file_size(folder.path() / "tollan.log"), 200u);
    EXPECT_TRUE(fs::exists(folder.path() / "tollan.log.1"));
    EXPECT_NE(testing::read_file(folder.path() / "tollan.log").find("line 19"), std::string::npos);
}

}  // namespace
}  // namespace quill::tollan::plugin
