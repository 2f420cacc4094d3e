/*
 * Exercises the folder store in which each tool has one folder per version. A version counts as
 * installed only when its completion stamp is there, which is what tells a finished install from
 * an interrupted one. The tests lay out such folders in a temporary directory, call the functions
 * that choose, check, prune or place versions, and then look at what is left on disk. Names with a
 * leading dot are working files of the store and never versions.
 */
#include "tollan/core/store.h"

#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"

namespace quill::tollan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempFolder;
using testing::write_file;

// A complete version folder as an install leaves it.
void installed(const fs::path& tool_folder, const std::string& version, const std::string& executable = "claude") {
    write_file(tool_folder / version / executable, "program");
    // The stamp has the form that place leaves: the digest and a newline.
    write_file(tool_folder / version / completion_stamp, "digest\n");
}

// Directory order is unspecified, so the names go into a set before they are compared. Dot files
// are included, subfolders are not entered, and a missing folder throws.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(Version, ParsesThreeUnsignedNumbersAndOrdersThemNumerically) {
    struct Case {
        std::string text;
        std::optional<Version> version;
    };
    // Surrounding white space and a leading plus are accepted, a minus or any suffix is not.
    // 18446744073709551615 is the greatest 64-bit unsigned number; one more must be refused and
    // not wrap round to 0.
    const Case cases[] = {
        {"2.1.3", Version{2, 1, 3}},
        {"0.46.0", Version{0, 46, 0}},
        {" 1.10.0\n", Version{1, 10, 0}},
        {"+1.2.3", Version{1, 2, 3}},
        {"18446744073709551615.0.0", Version{18446744073709551615u, 0, 0}},
        {"18446744073709551616.0.0", std::nullopt},
        {"2.1", std::nullopt},
        {"2.1.3.4", std::nullopt},
        {"2.1.3-beta", std::nullopt},
        {"v2.1.3", std::nullopt},
        {"2..3", std::nullopt},
        {"-1.2.3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(parse_version(text), version) << text;
    // Compared as text, 1.9.0 would come after 1.10.0.
    EXPECT_LT(*parse_version("1.9.0"), *parse_version("1.10.0"));
    EXPECT_LT(*parse_version("1.10.9"), *parse_version("2.0.0"));
}

TEST(Store, NewestInstalledTakesTheGreatestCompleteVersion) {
    TempFolder store;
    const auto tool = store / "claude-code";
    installed(tool, "1.9.0");
    installed(tool, "1.10.0");
    // Complete on disk, but the name does not parse as a version, so it cannot win over 1.10.0.
    installed(tool, "1.10.0-rc");
    write_file(tool / "1.11.0" / "notes.txt", "an interrupted manual copy");
    // What a power loss can leave: the program cut short and no completion stamp.
    write_file(tool / "1.12.0" / "claude", "prog");
    write_file(tool / ".staging-1.13.0" / "claude", "program");
    write_file(tool / ".checked", "");

    const auto newest = newest_installed(tool, "claude");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, "1.10.0");
    EXPECT_EQ(newest->executable, tool / "1.10.0" / "claude");
    // A tool folder that does not exist means nothing is installed; it is not an error.
    EXPECT_FALSE(newest_installed(store / "codex", "bin/codex"));
}

TEST(Store, DueOnceADayHasPassedOrTheStampLiesInTheFuture) {
    TempFolder store;
    const auto now = std::chrono::system_clock::now();
    EXPECT_TRUE(due(store.path(), now)) << "no stamp yet";
    mark_checked(store / "claude-code");
    // File times use a clock of their own, whose epoch may differ from the system clock's.
    // Starting from the real stamp and not from now makes the one-second boundary below exact.
    const auto stamp = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(fs::last_write_time(store / "claude-code" / ".checked")));
    // A day is 86400 seconds: one second less is not due, the full day is.
    EXPECT_FALSE(due(store / "claude-code", stamp + 86399s));
    EXPECT_TRUE(due(store / "claude-code", stamp + 86400s));
    // A clock that once ran ahead left a stamp later than now: it must not block updates.
    EXPECT_TRUE(due(store / "claude-code", stamp - 1h));
}

TEST(Store, PruneKeepsOneVersionAndWhatIsNotOurs) {
    TempFolder store;
    installed(store.path(), "2.1.2");
    installed(store.path(), "2.1.3");
    write_file(store / ".staging-2.1.4" / "claude", "x");
    write_file(store / ".download-2.1.4.tar.gz", "x");
    write_file(store / ".checked", "");
    write_file(store / "notes.txt", "mine");
    // The older version goes, and so do the leftover staging folder and download. The check stamp
    // stays, as does a file the store did not make.
    prune(store.path(), "2.1.3");
    EXPECT_EQ(names_in(store.path()), (std::set<std::string>{"2.1.3", ".checked", "notes.txt"}));
}

TEST(Store, PlaceStagesStampsAndReplacesAnExistingVersion) {
    TempFolder store;
    const auto tool = store / "claude-code";
    // The same version is already there without a stamp, so place has to replace the folder and
    // not merge into it or give up.
    write_file(tool / "2.1.3" / "claude", "a truncated older copy");
    write_file(store / "download", "fresh program");

    const auto placed = place(tool, "2.1.3", "abc123", claude_fill(store / "download"));
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed, tool / "2.1.3");
    EXPECT_EQ(testing::read_file(tool / "2.1.3" / "claude"), "fresh program");
    EXPECT_EQ(testing::mode_of(tool / "2.1.3" / "claude"), 0755u);
    EXPECT_EQ(testing::read_file(tool / "2.1.3" / completion_stamp), "abc123\n");
    // The staging folder must have become the version folder, with nothing left beside it.
    EXPECT_EQ(names_in(tool), (std::set<std::string>{"2.1.3"}));
}

TEST(Store, AFailedFillLeavesNoVersionAndNoStaging) {
    TempFolder store;
    const auto tool = store / "codex";
    // The callback fills the staging folder and fails halfway, after a file has been written. Its
    // error text must come back unchanged.
    const auto failed = place(tool, "0.46.0", "d", [](const fs::path& staging) -> std::expected<void, std::string> {
        write_file(staging / "bin" / "codex", "half");
        return std::unexpected("package: truncated gzip input");
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "package: truncated gzip input");
    // names_in throws on a missing folder, so the tool folder itself has to exist here, only
    // empty.
    EXPECT_TRUE(names_in(tool).empty());
    // The version has two numbers and is refused although no usable fill callback is given.
    EXPECT_EQ(place(tool, "0.46", "d", {}).error(), "not a version: 0.46");
}

}  // namespace
}  // namespace quill::tollan
