/*
 * Installs, updates and prunes both tools against a local server that plays the publishers, and
 * checks what ends up on disk. One server serves the whole suite, while each test has its own
 * store folder and clock offset. The mode given to make or config_for becomes part of each source
 * address and selects how the server behaves, for example with a wrong digest or an endless body.
 * Tests steer the server through control and read its download count the same way. Published
 * versions live in the shared server, so they are put back after each test.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "platform/http/http.h"
#include "tests/temp_folder.h"
#include "tests/tollan/release_server.h"
#include "tollan/core/tollan.h"

namespace quill::tollan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReleaseServer;
using testing::TempFolder;

class Install : public ::testing::Test {
protected:
    // The server is created once for the suite, so its hit counts and published versions carry
    // over from one test to the next.
    static void SetUpTestSuite() { server_ = new ReleaseServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // A tool manager whose publishers are the stand-in in one of its modes.
    Tollan make(const std::string& mode = "ok", Platform platform = {"linux", "x86_64", false},
                std::vector<Tool> tools = {Tool::claude, Tool::codex}) {
        return Tollan(config_for(mode, std::move(platform), std::move(tools)));
    }
    // Builds the configuration without creating a Tollan, so a test can tighten limits first. All
    // download sources point at the one server under the given mode.
    Config config_for(const std::string& mode, Platform platform = {"linux", "x86_64", false},
                      std::vector<Tool> tools = {Tool::claude, Tool::codex}) {
        auto config = Config::make(store_.path(), "QuillmereVale/test");
        config.tools = std::move(tools);
        const std::string base = server_->base(mode);
        config.sources.claude_base = base + "/claude-code-releases";
        // Order matters: the channel is asked first and the GitHub release second. Each pair holds
        // the address that names the latest version and the folder its packages come from.
        config.sources.codex_sources = {
            {base + "/codex/channels/latest", base + "/codex/releases/"},
            {base + "/repos/openai/codex/releases/latest", base + "/openai/codex/releases/download/"}};
        config.sources.codex_github = base + "/openai/codex/releases/download/";
        config.platform = std::move(platform);
        config.ca_file = server_->ca();
        // The lambda holds its own reference to the shared offset. A test can therefore move the
        // time after the Tollan was built, and the next call sees it.
        config.now = [clock = clock_] { return std::chrono::system_clock::now() + clock->load(); };
        return config;
    }

    // Control requests go to the server's origin and not below a mode, so the mode under test does
    // not affect them.
    static std::string control(const std::string& path) {
        http::Options options;
        options.ca_file = server_->ca();
        return http::fetch_text(server_->origin() + path, options).value();
    }
    // Package downloads the stand-in has answered so far.
    static int downloads() {
        // The sum covers all paths since the server started, earlier tests included. Compare two
        // readings; a single one means nothing.
        int total = 0;
        const auto hits = nlohmann::json::parse(control("/hits"));
        for (const auto& [path, count] : hits.items()) total += count.get<int>();
        return total;
    }

    // With the error_code form a missing folder gives an empty set instead of an exception, so
    // "nothing was left" also holds when the tool folder was never created.
    std::set<std::string> names_in(const fs::path& folder) const {
        std::set<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Some tests publish newer versions on the shared server. Without this reset, the expected
    // 2.1.3 and 0.46.0 would depend on the order of the tests.
    void TearDown() override {
        control("/control/version?tool=claude&version=2.1.3");
        control("/control/version?tool=codex&version=0.46.0");
    }

    static ReleaseServer* server_;
    TempFolder store_;
    // Atomic because an install may read the time on another thread while the test changes it.
    std::shared_ptr<std::atomic<std::chrono::system_clock::duration>> clock_ =
        std::make_shared<std::atomic<std::chrono::system_clock::duration>>(std::chrono::system_clock::duration::zero());
};
ReleaseServer* Install::server_ = nullptr;

TEST_F(Install, BothToolsArePlacedCompleteAndAnInstallOfTheNewestDownloadsNothing) {
    const auto tollan = make();
    runtime::Runtime runtime(2, 2);
    // Claude goes through the coroutine form and Codex below through the blocking one, so both
    // entry points are covered. get waits for the result while the runtime is still alive.
    const auto claude =
        asio::co_spawn(runtime.executor(), tollan.install_async(runtime, Tool::claude), asio::use_future).get();
    ASSERT_TRUE(claude) << claude.error().detail;
    EXPECT_EQ(*claude, "2.1.3");
    const auto codex = tollan.install(Tool::codex);
    ASSERT_TRUE(codex) << codex.error().detail;
    EXPECT_EQ(*codex, "0.46.0");

    EXPECT_EQ(testing::mode_of(store_ / "claude-code/2.1.3/claude"), 0755u);
    // The exact set also proves that no staging folder or partial download stays beside the
    // version and the .checked stamp.
    EXPECT_EQ(names_in(store_ / "claude-code"), (std::set<std::string>{"2.1.3", ".checked"}));
    EXPECT_EQ(names_in(store_ / "codex/0.46.0/bin"), (std::set<std::string>{"codex", "codex-code-mode-host"}));
    EXPECT_EQ(testing::mode_of(store_ / "codex/0.46.0/share/README"), 0644u);
    EXPECT_EQ(tollan.find(Tool::codex)->path, store_ / "codex/0.46.0/bin/codex");

    // Taken after both installs, so any package fetched by the repeated calls shows up as a
    // difference.
    const int before = downloads();
    EXPECT_EQ(tollan.install(Tool::claude).value(), "2.1.3");
    EXPECT_EQ(tollan.install(Tool::codex).value(), "0.46.0");
    EXPECT_EQ(downloads(), before);
}

TEST_F(Install, ACopyAPowerLossLeftBehindIsInstalledAgain) {
    // The folder and file names are those of a real install, but no install finished here. The
    // next check expects app_copy not to count it.
    testing::write_file(store_ / "claude-code/2.1.3/claude", "#!/bin/sh\n# cut sh");
    const auto tollan = make();
    EXPECT_FALSE(tollan.app_copy(Tool::claude));
    const int before = downloads();
    ASSERT_TRUE(tollan.install(Tool::claude));
    // Exactly one more package: the cut file is neither kept nor continued.
    EXPECT_EQ(downloads(), before + 1);
    const auto copy = tollan.app_copy(Tool::claude);
    ASSERT_TRUE(copy);
    EXPECT_NE(testing::read_file(copy->executable), "#!/bin/sh\n# cut sh");
}

TEST_F(Install, ASecondInstallOfTheSameToolAnswersBusyAndNothingIsHalfPlaced) {
    // Only Claude is configured, because the maintain call below would otherwise also try to
    // install Codex.
    const auto tollan = make("held", {"linux", "x86_64", false}, {Tool::claude});
    // The thread uses tollan by reference. Since first is declared later it is destroyed earlier,
    // and its destructor waits for the thread, so an early return from the test does not leave the
    // thread with a dead object.
    auto first = std::async(std::launch::async, [&] { return tollan.install(Tool::claude); });
    // The first install waits inside its download until the stand-in lets it go.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Polls until the server reports a held download. If 60 seconds pass without one, the
    // assertion below is what reports it.
    while (control("/control/held") == "0" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(tollan.installing(Tool::claude));

    // This must return at once: the first install cannot finish before the release further down,
    // so waiting for it would hang the test.
    EXPECT_EQ(tollan.install(Tool::claude).error(), (Error{ErrorCode::busy, Tool::claude, ""}));
    EXPECT_TRUE(tollan.maintain().failed.empty()) << "maintain drops busy";
    EXPECT_FALSE(tollan.app_copy(Tool::claude));
    // Has to come before first.get(), which would otherwise wait for a download that is never let
    // go.
    control("/control/release");
    EXPECT_EQ(first.get().value(), "2.1.3");
    EXPECT_FALSE(tollan.installing(Tool::claude));
    EXPECT_EQ(tollan.app_copy(Tool::claude)->version, "2.1.3");
}

TEST_F(Install, MaintainUpdatesOnceADayAndPrunesOnlyIdleTools) {
    const auto tollan = make();
    const auto first = tollan.maintain();
    EXPECT_EQ(first.installed, (std::vector<Tool>{Tool::claude, Tool::codex}));
    EXPECT_TRUE(first.failed.empty()) << nlohmann::json(first).dump();

    // 2.1.10 is newer than 2.1.3 by number but sorts before it as text, so this version also
    // catches a plain string comparison.
    control("/control/version?tool=claude&version=2.1.10");
    EXPECT_TRUE(nlohmann::json(tollan.maintain()).dump() == R"({"failed":[],"installed":[],"updated":[]})")
        << "checked less than a day ago";

    *clock_ = std::chrono::hours(25);
    {
        // Marks Claude as running until the end of this block, which is what keeps 2.1.3 from
        // being pruned.
        const auto running = tollan.begin(Tool::claude);
        const auto second = tollan.maintain();
        // At 25 hours Codex is due as well, but its published version has not changed, so it is
        // not listed.
        EXPECT_EQ(second.updated, std::vector<Tool>{Tool::claude});
        // The running tool keeps its folder; the new version is what find answers now.
        EXPECT_EQ(names_in(store_ / "claude-code"), (std::set<std::string>{"2.1.3", "2.1.10", ".checked"}));
        EXPECT_EQ(tollan.find(Tool::claude)->path, store_ / "claude-code/2.1.10/claude");
    }
    // Claude was checked a moment ago and is not updated again, yet the old folder goes now that
    // nothing runs from it. Pruning does not wait for the daily check.
    const auto third = tollan.maintain();
    EXPECT_TRUE(third.updated.empty());
    EXPECT_EQ(names_in(store_ / "claude-code"), (std::set<std::string>{"2.1.10", ".checked"}));
}

TEST_F(Install, AClockThatRanAheadDoesNotHoldUpdatesBack) {
    const auto tollan = make("ok", {"linux", "x86_64", false}, {Tool::claude});
    ASSERT_TRUE(tollan.install(Tool::claude));
    control("/control/version?tool=claude&version=2.2.0");
    *clock_ = std::chrono::hours(1);
    EXPECT_TRUE(tollan.maintain().updated.empty()) << "checked an hour ago";
    // The clock is set back a week: the stamp now lies in the future.
    *clock_ = -std::chrono::hours(24 * 7);
    // A stamp about a week ahead counts as due. Waiting for it to become a day old would hold
    // updates back for about eight days.
    EXPECT_EQ(tollan.maintain().updated, std::vector<Tool>{Tool::claude});
    EXPECT_EQ(tollan.app_copy(Tool::claude)->version, "2.2.0");
}

TEST_F(Install, FailuresLeaveTheStoreAsItWas) {
    struct Case {
        std::string mode;
        Tool tool;
        ErrorCode code;
        // Only the beginning is compared, since the rest holds digests or transport messages.
        std::string detail_start;
    };
    const std::string claude_url = server_->base("wrong-digest") + "/claude-code-releases/2.1.3/linux-x64/claude";
    const Case cases[] = {
        {"wrong-digest", Tool::claude, ErrorCode::checksum_mismatch, claude_url + ": expected "},
        {"wrong-digest", Tool::codex, ErrorCode::checksum_mismatch,
         server_->base("wrong-digest") +
             "/codex/releases/rust-v0.46.0/codex-package-x86_64-unknown-linux-musl.tar.gz: expected "},
        {"redirect-http", Tool::claude, ErrorCode::install_failed,
         server_->base("redirect-http") + "/claude-code-releases/2.1.3/linux-x64/claude: "},
        {"truncated", Tool::claude, ErrorCode::install_failed,
         server_->base("truncated") + "/claude-code-releases/2.1.3/linux-x64/claude: "},
        {"hostile", Tool::codex, ErrorCode::install_failed, "unsafe path in the package: ../escaped"},
        {"404", Tool::claude, ErrorCode::install_failed,
         server_->base("404") + "/claude-code-releases/latest: HTTP 404 Not Found"},
    };
    for (const auto& [mode, tool, code, detail_start] : cases) {
        // All cases share one store, so anything a failed install left behind would also disturb
        // the cases after it.
        const auto tollan = make(mode);
        const auto failed = tollan.install(tool);
        ASSERT_FALSE(failed) << mode;
        EXPECT_EQ(failed.error().code, code) << mode;
        EXPECT_EQ(failed.error().tool, tool) << mode;
        EXPECT_TRUE(failed.error().detail.starts_with(detail_start)) << mode << ": " << failed.error().detail;
        // The folder must be empty or absent: no version, no staging folder, and no .checked stamp
        // that would put off the next attempt.
        EXPECT_TRUE(names_in(tollan.app_dir(tool)).empty()) << mode;
        // Unpacked straight into the tool folder, ../escaped would land here; from a staging
        // folder inside it, the check above would see it.
        EXPECT_FALSE(fs::exists(store_ / "escaped")) << mode;
        EXPECT_FALSE(tollan.installing(tool)) << mode;
    }
}

TEST_F(Install, DownloadsAndUnpackingPastTheirBoundsStopAndLeaveTheStoreAsItWas) {
    struct Case {
        const char* name;
        std::string mode;
        Tool tool;
        std::string detail_end;
    };
    // 1048576 is the 1 << 20 set as max_download_bytes below.
    const std::string longer = ": the answer is longer than 1048576 bytes";
    // 8388608 is 8 << 20, eight times the download bound. A well-compressed package can pass the
    // first bound and still has to stop at this one while it is unpacked.
    const std::string inflated = "package: the unpacked contents pass 8388608 bytes";
    const Case cases[] = {
        {"endless Claude Code body", "endless", Tool::claude, longer},
        {"1 TiB announced for Claude Code", "oversized", Tool::claude, longer},
        // Both Codex addresses are tried, and both stop.
        {"endless Codex body", "endless", Tool::codex, longer},
        {"Codex package of zeros", "bomb", Tool::codex, inflated},
        {"Codex entry claiming 1 TiB", "claims", Tool::codex, inflated},
        {"Codex package of 300 entries", "crowded", Tool::codex, "package: more than 100 entries"},
    };
    for (const auto& [name, mode, tool, detail_end] : cases) {
        SCOPED_TRACE(name);
        auto config = config_for(mode);
        config.max_download_bytes = 1 << 20;
        config.unpack_bounds = {.max_bytes = 8 << 20, .max_entries = 100};
        const Tollan tollan(std::move(config));
        const auto failed = tollan.install(tool);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().code, ErrorCode::install_failed);
        // The end is compared because the address in front differs by source. When both Codex
        // sources fail, their messages are joined and the last one closes the text.
        EXPECT_TRUE(failed.error().detail.ends_with(detail_end)) << failed.error().detail;
        EXPECT_TRUE(names_in(tollan.app_dir(tool)).empty()) << "no download or staging folder is left";
        EXPECT_FALSE(tollan.installing(tool));
    }
}

TEST_F(Install, CodexFallsBackToGitHubAndReportsEverySourceThatFailed) {
    const auto fallback = make("channel-503").install(Tool::codex);
    EXPECT_TRUE(fallback) << fallback.error().detail;

    const std::string base = server_->base("404");
    // Codex is already in the store from the install above, yet this fails: an install first asks
    // which version is newest.
    const auto both = make("404").install(Tool::codex);
    ASSERT_FALSE(both);
    // Both failures appear in the order in which the sources were tried, joined by a semicolon.
    EXPECT_EQ(both.error().detail, base + "/codex/channels/latest: HTTP 404 Not Found; " + base +
                                       "/repos/openai/codex/releases/latest: HTTP 404 Not Found");

    // The channel's package fails: the GitHub download of the same version is tried once.
    const auto retried = make("channel-package-404").install(Tool::codex);
    EXPECT_TRUE(retried) << retried.error().detail;
    const std::string asset = "/rust-v0.46.0/codex-package-x86_64-unknown-linux-musl.tar.gz";
    // With 0.46.0 still in place the install would have nothing to download, and the package
    // failures expected below could not occur.
    fs::remove_all(store_ / "codex");
    const std::string gone = server_->base("packages-404");
    const auto twice = make("packages-404").install(Tool::codex);
    ASSERT_FALSE(twice);
    // Each package address appears once, so neither source is retried after its 404.
    EXPECT_EQ(twice.error().detail, gone + "/codex/releases" + asset + ": HTTP 404 Not Found; " + gone +
                                        "/openai/codex/releases/download" + asset + ": HTTP 404 Not Found");

    const auto nowhere = make("ok", {"freebsd", "x86_64", false}).install(Tool::claude);
    // The detail is the operating system and the architecture joined by a hyphen.
    EXPECT_EQ(nowhere.error(), (Error{ErrorCode::unsupported_platform, Tool::claude, "freebsd-x86_64"}));
}

}  // namespace
}  // namespace quill::tollan
