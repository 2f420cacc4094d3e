/*
 * Sets the data root and checks what is stored, which permissions the folders get and how failures
 * are worded. The stored root lasts for the whole process and the first one wins, so the first
 * test holds only where no earlier call has stored another.
 */
#include <sys/stat.h>
#include <fstream>

#include "data_root_test_support.h"
#include "src/data_root.h"

namespace quill::app {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WorkingDirectory;

TEST(InitDataRoot, TheFirstStoredRootStaysAndOutranksTheFallback) {
    TempFolder temp;
    const auto first = temp.path() / "share" / "com.quillmere.vale";
    const auto second = temp.path() / "other";
    // Makes the working directory a valid fallback, so the stored root has something to outrank.
    std::ofstream(temp.path() / "package.json") << "{}\n";
    WorkingDirectory cwd(temp.path());

    ASSERT_TRUE(init_data_root(first).has_value());
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_EQ(project_root(), first);

    // A later call succeeds without changing the stored root.
    EXPECT_TRUE(init_data_root(second).has_value());
    EXPECT_EQ(project_root(), first);
}

TEST(InitDataRoot, TheRootIsTheOwnersAloneWhetherMadeNowOrByAnEarlierVersion) {
    TempFolder temp;
    // With no mask, the modes checked below must come from the function itself. The old mask is
    // put back before the assertions, since a failing ASSERT returns at once and would leave it
    // cleared.
    const mode_t previous = ::umask(0);
    const auto made = temp.path() / "share" / "com.quillmere.vale";
    const auto earlier = temp.path() / "earlier";
    fs::create_directory(earlier);
    fs::permissions(earlier, static_cast<fs::perms>(0755));
    const auto made_now = init_data_root(made);
    const auto opened = init_data_root(earlier);
    ::umask(previous);

    ASSERT_TRUE(made_now.has_value());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(fs::status(made).permissions(), static_cast<fs::perms>(0700));
    // Folders made on the way to the root are closed to others too.
    EXPECT_EQ(fs::status(made.parent_path()).permissions(), static_cast<fs::perms>(0700));
    EXPECT_EQ(fs::status(earlier).permissions(), static_cast<fs::perms>(0700));
}

TEST(InitDataRoot, AnExistingFolderIsKeptAsItIs) {
    TempFolder temp;
    std::ofstream(temp.path() / "notes.txt") << "kept";
    ASSERT_TRUE(init_data_root(temp.path()).has_value());
    std::ifstream notes(temp.path() / "notes.txt");
    std::string text;
    notes >> text;
    EXPECT_EQ(text, "kept");
}

TEST(InitDataRoot, FailuresCarryTheirCause) {
    TempFolder temp;
    std::ofstream(temp.path() / "file") << "in the way";
    // Its parent is a regular file, so no folder can be made there.
    const auto blocked = temp.path() / "file" / "data";

    // The argument may carry an error in place of a path; its text is passed on behind a prefix.
    const auto unresolved = init_data_root(std::unexpected("no home folder"));
    ASSERT_FALSE(unresolved.has_value());
    EXPECT_EQ(unresolved.error(), "app_data_dir 解決失敗: no home folder");

    const auto uncreatable = init_data_root(blocked);
    ASSERT_FALSE(uncreatable.has_value());
    EXPECT_EQ(uncreatable.error(), "mkdir " + blocked.string() + " failed: Not a directory (os error 20)");
}

}  // namespace
}  // namespace quill::app
