/*
 * Covers the Tollan object, its run counter and its error values. Copies of a Tollan or a Usage
 * share their state, so a run or an install begun through one copy is seen through the other until
 * its guard is gone. The Facade fixture puts the store in a temporary folder, and the tests steer
 * lookups by writing program files there, either as a private copy or as the user's own. Error and
 * report values are compared as JSON text.
 */
#include "tollan/core/tollan.h"

#include <set>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "tests/temp_folder.h"

namespace quill::tollan {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// Takes the version folder itself, and the executable may lie deeper, as bin/codex does.
void installed(const fs::path& version_folder, const std::string& executable) {
    write_file(version_folder / executable, "program");
    write_file(version_folder / completion_stamp, "digest\n");
}

TEST(Usage, CountsRunsPerToolAndNeverGoesBelowZero) {
    Usage usage;
    // The copy is const and can still begin a run, because the count lives in shared state and not
    // in the object.
    const Usage clone = usage;
    {
        auto first = usage.begin(Tool::claude);
        {
            // This guard comes from the copy and raises the count seen by the original to 2. The
            // end of the block brings it back to 1.
            auto second = clone.begin(Tool::claude);
            EXPECT_EQ(usage.count(Tool::claude), 2u);
        }
        EXPECT_EQ(clone.count(Tool::claude), 1u);
        EXPECT_FALSE(usage.idle(Tool::claude));
        EXPECT_TRUE(usage.idle(Tool::codex));
        // Both guards end with this block, but the one moved from no longer holds a run. If it
        // released too, the count would drop by two for one run.
        auto moved = std::move(first);
        EXPECT_EQ(usage.count(Tool::claude), 1u) << "a moved guard is released once";
    }
    EXPECT_TRUE(usage.idle(Tool::claude));
}

TEST(Error, TheToolKeyIsLeftOutWhenThereIsNone) {
    // nlohmann::json sorts keys by name, hence code, detail, tool. The page gets another order,
    // which the plug-in tests check.
    EXPECT_EQ(nlohmann::json(Error::unexpected("disk on fire")).dump(),
              R"({"code":"unexpected","detail":"disk on fire"})");
    EXPECT_EQ(nlohmann::json(Error{ErrorCode::checksum_mismatch, Tool::codex, "x"}).dump(),
              R"({"code":"checksum_mismatch","detail":"x","tool":"codex"})");
    const ErrorCode codes[] = {ErrorCode::cli_missing,    ErrorCode::login_failed,
                               ErrorCode::install_failed, ErrorCode::checksum_mismatch,
                               ErrorCode::busy,           ErrorCode::unsupported_platform,
                               ErrorCode::stopped,        ErrorCode::update_unavailable,
                               ErrorCode::update_blocked, ErrorCode::unexpected};
    std::set<std::string_view> names;
    for (const auto code : codes) names.insert(error_code_name(code));
    // The set merges equal names, so a size of 10 proves that no two codes share one. A new code
    // has to be added to the list by hand to be covered.
    EXPECT_EQ(names.size(), 10u);
    // Empty lists are written as [] and not left out.
    EXPECT_EQ(nlohmann::json(Maintained{{Tool::claude}, {}, {}}).dump(),
              R"({"failed":[],"installed":["claude"],"updated":[]})");
}

class Facade : public ::testing::Test {
protected:
    Tollan make(bool search = false, bool auto_install = true, std::vector<Tool> tools = {Tool::claude, Tool::codex}) {
        auto config = Config::make(store_.path(), "QuillmereVale/test");
        config.search_user_installs = search;
        config.auto_install = auto_install;
        config.tools = std::move(tools);
        // The path is always configured, but the file exists only in a test that writes it.
        // Whether it is looked at depends on search_user_installs.
        config.extra_paths[Tool::codex] = {store_ / "own" / "codex"};
        return Tollan(std::move(config));
    }
    TempFolder store_;
};

TEST_F(Facade, InstallSlotsExcludeOnlyTheSameTool) {
    const auto tollan = make();
    const Tollan clone = tollan;
    // Not const, because the slot is given up further down by assigning to it.
    auto first = tollan.begin_install(Tool::claude);
    ASSERT_TRUE(first);
    EXPECT_EQ(clone.begin_install(Tool::claude).error(), (Error{ErrorCode::busy, Tool::claude, ""}));
    EXPECT_TRUE(clone.installing(Tool::claude));
    // The returned slot is a temporary and is released at the end of this statement.
    EXPECT_TRUE(tollan.begin_install(Tool::codex));
    // Assigning an error destroys the guard held in the expected value, and that frees the slot.
    first = std::unexpected(Error::unexpected("released"));
    EXPECT_FALSE(tollan.installing(Tool::claude));
    EXPECT_TRUE(clone.begin_install(Tool::claude));
}

TEST_F(Facade, FindPrefersThePrivateCopyAndSearchesUserInstallsOnlyWhenAllowed) {
    write_file(store_ / "own" / "codex", "user's own");
    runtime::Runtime runtime(1, 1);
    const auto found_async = [&](const Tollan& tollan) {
        // The coroutine runs on the runtime's thread while the test thread blocks on the future.
        // Calling this from the runtime's only thread would deadlock.
        return asio::co_spawn(runtime.executor(), tollan.find_async(runtime, Tool::codex), asio::use_future).get();
    };

    // The user's own file is already there, so finding nothing shows that the setting is obeyed.
    const auto closed = make(false);
    EXPECT_FALSE(closed.find(Tool::codex));
    EXPECT_EQ(found_async(closed).error(), (Error{ErrorCode::cli_missing, Tool::codex, ""}));
    EXPECT_EQ(closed.missing(), (std::vector<Tool>{Tool::claude, Tool::codex}));

    const auto searching = make(true);
    ASSERT_TRUE(searching.find(Tool::codex));
    EXPECT_EQ(searching.find(Tool::codex)->source, Source::own);
    // Index 1 is Codex, as info follows the order of the configured tools. A copy of the user's
    // own is in use, but appVersion stays null because it tells of the private copy only.
    EXPECT_EQ(nlohmann::json(searching.info()[1]).dump(),
              R"({"appVersion":null,"inUse":"own","installing":false,"tool":"codex"})");

    // The same object must now find the new copy, so an earlier lookup result may not be kept for
    // good. The private copy wins although the user's own is still there.
    installed(store_ / "codex" / "0.46.0", "bin/codex");
    const auto found = found_async(searching);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, Source::app);
    EXPECT_EQ(found->path, store_ / "codex" / "0.46.0" / "bin" / "codex");
    EXPECT_EQ(searching.info()[1].app_version, "0.46.0");
    EXPECT_EQ(searching.missing(), std::vector<Tool>{Tool::claude});
    // With auto_install off, nothing is reported missing, even though Claude is not installed.
    EXPECT_TRUE(make(false, false).missing().empty());
}

TEST_F(Facade, AToolThisAppDoesNotUseIsRefused) {
    const auto tollan = make(true, true, {Tool::claude});
    EXPECT_EQ(tollan.install(Tool::codex).error(),
              (Error{ErrorCode::cli_missing, Tool::codex, "not used by this app"}));
    EXPECT_FALSE(tollan.find(Tool::codex));
    ASSERT_EQ(tollan.info().size(), 1u);
    EXPECT_EQ(tollan.info()[0].tool, Tool::claude);
}

TEST_F(Facade, CancellingASignInWakesItsNotifier) {
    runtime::Runtime runtime(1, 1);
    const auto tollan = make();
    runtime::Notifier notifier(runtime.executor());
    // No sign-in is registered yet. This early cancel must not be remembered, or the notifier
    // registered next would be woken by it.
    tollan.cancel_login(Tool::claude);
    tollan.register_login(Tool::claude, notifier);
    // A cancel for the other tool must leave this sign-in alone.
    tollan.cancel_login(Tool::codex);
    EXPECT_FALSE(notifier.notified());
    tollan.cancel_login(Tool::claude);
    EXPECT_TRUE(notifier.notified());
}

}  // namespace
}  // namespace quill::tollan
