// Artifact times over a small tree: which files the walk lists, how globs match, and the
// latest and earliest change chosen among the matches.

#include "src/probes/artifact_times.h"

#include <sys/stat.h>

#include <algorithm>

#include "probe_fixture.h"

namespace quill::probes {
namespace {

using testing::ProbeTest;
using testing::TempDataRoot;
using testing::TempFolder;

TEST(GlobMatch, MatchesWholeTextsByteByByte) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"*.md", "a.md", true},
        {"*.md", "docs/a.md", false},
        {"docs/*.md", "docs/a.md", true},
        {"docs/*.md", "docs/sub/a.md", false},
        {"**/*.md", "a.md", true},
        {"**/*.md", "docs/sub/a.md", true},
        {"src/**/x.ts", "src/x.ts", true},
        {"src/**/x.ts", "src/a/b/x.ts", true},
        {"**/b.txt", "xb.txt", true},
        {"**", "any/thing/at/all", true},
        {"*", "a", true},
        {"*", "a/b", false},
        {"*", "", true},
        {"a*", "abc/", false},
        {"a?c", "abc", false},
        {"a?c", "a?c", true},
        {"[ab].md", "[ab].md", true},
        {"{a,b}", "a", false},
        {"a\\b", "a\\b", true},
        {"a.md", "a.mdx", false},
        {"a.mdx", "a.md", false},
        {"a**", "a", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_match_inner(c.pattern, c.text), c.matches) << c.pattern << " against " << c.text;
    }
}

// The tree from ProbeTest already holds a package.json, so it turns up in the walk and among the
// matches of wide globs.
class ArtifactTimes : public ProbeTest {
protected:
    // A file with the given change time, seconds and nanoseconds since 1970.
    void file(const std::string& relative, std::int64_t seconds, long nanoseconds = 0) {
        TempDataRoot::write(root() / relative, "x");
        // Must follow the write, which would set the change time to now.
        set_time(root() / relative, seconds, nanoseconds);
    }
    static void set_time(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
        // The two entries are the access and the change time. With AT_SYMLINK_NOFOLLOW a link
        // would be stamped itself, not its target.
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    static std::vector<std::string> paths(const std::vector<FileEntry>& entries) {
        std::vector<std::string> listed;
        for (const auto& entry : entries) listed.push_back(entry.path);
        // Sorted so that the expected lists do not depend on the order of the walk.
        std::ranges::sort(listed);
        return listed;
    }
};

TEST_F(ArtifactTimes, TheWalkListsRegularFilesOnlyOutsideTheSkippedFolders) {
    file("notes.md", 100);
    file("docs/sub/deep.md", 100);
    // On disk this is one file name containing a backslash; the walk lists it with a slash, as
    // docs/a/b.md. The FF byte in the next name is listed as the replacement character.
    file("docs/a\\b.md", 100);
    file("docs/\xff.md", 100);
    for (const char* skipped :
         {".git/HEAD", "dist/app.js", ".next/x", "build/out.o", "target/x", "node_modules/m/index.js", "docs/build"}) {
        // "docs/build" is a plain file, not a folder, and is still left out: the names are skipped
        // below the top level and for files too.
        file(skipped, 100);
    }
    // This folder can be reached only through the link in docs, so far.md in the list would mean
    // that the walk followed it.
    TempFolder outside;
    TempDataRoot::write(outside.path() / "far.md", "x");
    std::filesystem::create_symlink(root() / "notes.md", root() / "link.md");
    std::filesystem::create_directory_symlink(outside.path(), root() / "docs/outside");
    // A link loop: followed, it would never end.
    std::filesystem::create_directory_symlink(root() / "docs", root() / "docs/sub/loop");
    ::mkfifo((root() / "pipe").c_str(), 0600);

    auto entries = collect_files_in_worktree();
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(paths(*entries), (std::vector<std::string>{"docs/a/b.md", "docs/sub/deep.md", "docs/\xEF\xBF\xBD.md",
                                                         "notes.md", "package.json"}));
    const auto deep = std::ranges::find(*entries, "docs/sub/deep.md", &FileEntry::path);
    EXPECT_EQ(deep->seconds, 100);
}

TEST_F(ArtifactTimes, ChoosesTheLatestAndEarliestChangeAmongMatches) {
    // Without a fixed time package.json would carry the present one and be the latest match for
    // "**" and "*".
    set_time(root() / "package.json", 1500, 0);
    file("a.md", 1000, 500'000'000);
    file("docs/b.md", 2000, 999'999'999);
    file("docs/c.md", 2000, 100);
    file("docs/sub/d.txt", 1200);
    // Later than all the other stamped files, so it would show up as the latest if a skipped
    // folder were searched.
    file("node_modules/late.md", 9000);
    file(".git/late.md", 9000);
    std::filesystem::create_symlink(root() / "a.md", root() / "docs/link.md");

    struct Case {
        std::vector<std::string> globs;
        nlohmann::json latest;
        nlohmann::json earliest;
    };
    const Case cases[] = {
        // The fraction is cut off, never rounded up.
        {{"**/*.md"}, "1970-01-01T00:33:20Z", "1970-01-01T00:16:40Z"},
        {{"**"}, "1970-01-01T00:33:20Z", "1970-01-01T00:16:40Z"},
        {{"*"}, "1970-01-01T00:25:00Z", "1970-01-01T00:16:40Z"},
        {{"docs/**/*.txt", "*.json"}, "1970-01-01T00:25:00Z", "1970-01-01T00:20:00Z"},
        {{"*.png"}, nullptr, nullptr},
        {{}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto latest = artifact_latest_mtime(c.globs);
        const auto earliest = artifact_earliest_mtime(c.globs);
        // Finding no match is a successful answer holding null, not an error.
        ASSERT_TRUE(latest && earliest);
        EXPECT_EQ(*latest, c.latest) << nlohmann::json(c.globs);
        EXPECT_EQ(*earliest, c.earliest) << nlohmann::json(c.globs);
    }
}

TEST_F(ArtifactTimes, ATimeBefore1970GivesNull) {
    file("old.txt", -5, 0);
    // Null stands for a time that cannot be given here, though the file exists and matches.
    EXPECT_EQ(*artifact_earliest_mtime({"old.txt"}), nullptr);
    EXPECT_EQ(*artifact_latest_mtime({"old.txt"}), nullptr);
}

TEST(ArtifactTimesWithoutRoot, TheDataRootErrorIsTheAnswer) {
    TempFolder nowhere;
    const auto saved = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back before the assertions,
    // because a failing ASSERT returns early and would leave later tests running in the wrong
    // place.
    std::filesystem::current_path(nowhere.path());
    const auto latest = artifact_latest_mtime({"**"});
    // Runs while the current folder is still outside the project, so its success shows that an
    // empty list is answered before the root is looked up.
    const auto empty = artifact_latest_mtime({});
    std::filesystem::current_path(saved);
    ASSERT_FALSE(latest);
    EXPECT_TRUE(latest.error().starts_with("could not locate Quillmere project root")) << latest.error();
    ASSERT_TRUE(empty) << "no globs: nothing is looked up";
    EXPECT_EQ(*empty, nullptr);
}

}  // namespace
}  // namespace quill::probes
