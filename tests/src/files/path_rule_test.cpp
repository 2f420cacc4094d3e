/*
 * Checks which relative paths two resolvers accept and the exact text of each refusal. Every table
 * row picks a resolver through `Form` and runs as its own test, on a data root that `SetUp` has
 * filled with links leading out, staying inside, dangling or looping. The rows thus cover both the
 * spelling of a path and where its links lead.
 */
#include "src/files/path_rule.h"

#include <gtest/gtest.h>

#include "temp_data_root.h"

namespace quill::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDataRoot;

enum class Form { page, native };

// The error text decides which branch of the test runs, so an accepted path needs no flag of its
// own.
struct Case {
    Form form;
    std::string path;
    std::string error;  // empty when the path is accepted
};

class PathRule : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const fs::path& root = data_root_.root();
        fs::create_directories(root / ".quill/sub");
        fs::create_directories(root / "claude-code");
        fs::create_symlink(root / "claude-code", root / ".quill/tools");    // leads out
        fs::create_symlink("/nowhere/yet/file", root / ".quill/dangling");  // dangling, out
        fs::create_symlink("sub", root / ".quill/alias");                   // stays inside
        // Resolved from `.quill`, this reaches `.quill/sub`. The `..` sits in the link, not in the
        // path sent, so it does not count as traversal.
        fs::create_symlink("../.quill/sub", root / ".quill/roundabout");    // out and back in
        fs::create_symlink("loop", root / ".quill/loop");
        fs::create_symlink("/etc", root / "escape");
    }
    TempDataRoot data_root_;
};

TEST_P(PathRule, AcceptsOnlyPathsInsideTheAllowedFolder) {
    const Case& c = GetParam();
    const auto resolved = c.form == Form::page ? resolve_page_path(c.path) : resolve_within_worktree(c.path);
    if (c.error.empty()) {
        ASSERT_TRUE(resolved) << resolved.error();
        // For `.quill/alias/x.json` the result keeps `alias` and does not become
        // `.quill/sub/x.json`: links are followed to judge the path, not to rewrite it.
        EXPECT_EQ(*resolved, data_root_.root() / c.path);  // joined exactly as sent
    } else {
        ASSERT_FALSE(resolved) << *resolved;
        EXPECT_EQ(resolved.error(), c.error);
    }
}

const std::string outside_quill = "path outside .quill rejected: ";
const std::string outside_root = "path outside the data root rejected: ";

// `..` is refused as a whole component, so `..notes` and `a..b` pass. `.quillx/a` shows that the
// folder is matched by component, not by string prefix. `claude-code/claude` is refused in one
// form and accepted in the other, which allows the whole data root.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathRule,
    ::testing::Values(Case{Form::page, "", "path must not be empty"},
                      Case{Form::page, "/etc/hosts", "absolute path rejected: /etc/hosts"},
                      Case{Form::native, "//x", "absolute path rejected: //x"},
                      Case{Form::page, "a/../b", "path traversal rejected: a/../b"},
                      Case{Form::page, "..", "path traversal rejected: .."},
                      Case{Form::native, ".quill/sub/..", "path traversal rejected: .quill/sub/.."},
                      Case{Form::page, ".quill/..notes/x", ""}, Case{Form::page, ".quill/a..b", ""},
                      Case{Form::page, "./.quill/x", ""}, Case{Form::page, ".quill", ""},
                      Case{Form::page, ".quill/", ""}, Case{Form::page, ".quill/alias/x.json", ""},
                      Case{Form::page, ".quill/roundabout/x.json", ""},
                      Case{Form::page, "claude-code/claude", outside_quill + "claude-code/claude"},
                      Case{Form::page, ".quillx/a", outside_quill + ".quillx/a"},
                      Case{Form::page, "package.json", outside_quill + "package.json"},
                      Case{Form::page, ".quill/tools/claude", outside_quill + ".quill/tools/claude"},
                      Case{Form::page, ".quill/dangling", outside_quill + ".quill/dangling"},
                      Case{Form::page, ".quill/loop", outside_quill + ".quill/loop"},
                      Case{Form::native, "claude-code/claude", ""},
                      Case{Form::native, ".quill/telemetry/crash.jsonl", ""},
                      Case{Form::native, "escape/passwd", outside_root + "escape/passwd"}));

}  // namespace
}  // namespace quill::files
