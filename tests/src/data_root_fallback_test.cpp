/*
 * Checks how the project root is found from the working directory when no data root has been
 * stored: the search climbs from there to the nearest folder holding a package.json file. A stored
 * root would win over this search, so these tests need a process in which none was set. The
 * working directory is shared by the whole process, and a guard restores it after each case.
 */
#include <fstream>

#include "data_root_test_support.h"
#include "src/data_root.h"

namespace quill::app {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WorkingDirectory;

void touch(const fs::path& file) { std::ofstream(file) << "{}\n"; }

TEST(ProjectRootFallback, FindsTheNearestAncestorWithAPackageFile) {
    TempFolder temp;
    const auto project = temp.path() / "project";
    const auto deep = project / "web" / "src";
    fs::create_directories(deep);
    touch(project / "package.json");
    // From web/src the search must climb past this one to reach the project folder.
    fs::create_directory(project / "web" / "package.json");  // a folder of that name is passed over

    struct Case {
        fs::path working_directory;
        fs::path root;
    };
    // Starts two levels below the root, beside the misleading folder, and in the root itself.
    const Case cases[] = {{deep, project}, {project / "web", project}, {project, project}};
    for (const auto& [working_directory, root] : cases) {
        WorkingDirectory cwd(working_directory);
        EXPECT_EQ(project_root(), root) << working_directory;
    }
}

TEST(ProjectRootFallback, ALinkToAPackageFileCounts) {
    TempFolder temp;
    touch(temp.path() / "real.json");
    fs::create_directory(temp.path() / "app");
    // The root is the folder that holds the link, not the one that holds its target.
    fs::create_symlink(temp.path() / "real.json", temp.path() / "app" / "package.json");
    WorkingDirectory cwd(temp.path() / "app");
    EXPECT_EQ(project_root(), temp.path() / "app");
}

TEST(ProjectRootFallback, NoAncestorNamesTheStartingDirectory) {
    // The search from "/" can fail only if no such file is there.
    if (fs::exists("/package.json")) GTEST_SKIP() << "this machine has /package.json";
    WorkingDirectory cwd("/");
    const auto root = project_root();
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(root.error(), "could not locate Quillmere project root from '/': no ancestor contains package.json");
}

TEST(ProjectRootFallback, AWorkingDirectoryThatIsGoneIsReported) {
    TempFolder temp;
    const auto gone = temp.path() / "gone";
    fs::create_directory(gone);
    WorkingDirectory cwd(gone);
    // Removed after it was entered, so the process stands in a folder that no longer has a path.
    fs::remove(gone);
    const auto root = project_root();
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(root.error(), "cwd lookup failed: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quill::app
