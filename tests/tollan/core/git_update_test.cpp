/*
 * Checks the parsing of git's count and status text on literal strings, then runs the real git
 * against throwaway repositories. The fixture builds a bare origin, a clone called others that
 * pushes to it, and a clone called work that the update code looks at. A test changes others or
 * work through the shell helpers, then calls check for a status or apply to move work forward. The
 * origin needs its first commits before work is cloned, because that clone is what gives main its
 * upstream.
 */
#include "tollan/core/git_update.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include "tests/process_wait.h"
#include "tests/scoped_env.h"

namespace quill::tollan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::ScopedEnv;

TEST(GitUpdateText, AheadBehindCounts) {
    using Counts = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(parse_ahead_behind("2\t0"), Counts({2, 0}));
    // Leading blanks and a plus sign are accepted, and text after the second number is ignored as
    // long as a blank separates it. "1 2x" in the list below is refused because the x touches the
    // digits.
    EXPECT_EQ(parse_ahead_behind("  +1 3 extra\n"), Counts({1, 3}));
    // 4294967295 is the largest 32-bit count. One more, in the list below, must give nullopt
    // instead of wrapping round to 0.
    EXPECT_EQ(parse_ahead_behind("4294967295 0"), Counts({4294967295u, 0}));
    for (const char* bad : {"", "2", "4294967296 0", "+ 1", "- 1", "-1 2", "1 2x", "a b"}) {
        EXPECT_EQ(parse_ahead_behind(bad), std::nullopt) << bad;
    }
}

TEST(GitUpdateText, BlockedFiles) {
    const std::vector<std::string> changed{"src/a.cpp", "notes/a.md", "moved.txt", "with space.md"};
    // Each line is two state characters, a blank and a path. The list covers a carriage return at
    // the line end, a rename (its new name counts), a quoted path, a second mention of src/a.cpp
    // that must not be reported twice, and a line that has no path at all.
    const std::string status =
        " M src/a.cpp\n"
        " M src/untouched.cpp\n"
        "?? notes/\r\n"
        "?? other/\n"
        "R  old.txt -> moved.txt\n"
        " M \"with space.md\"\n"
        "?? src/a.cpp\n"
        " M\n";
    // Results keep the order of the status text and its spelling: the untracked folder is reported
    // as "notes/", because the incoming notes/a.md would land inside it. src/untouched.cpp and
    // other/ are left out since no incoming file touches them.
    EXPECT_EQ(blocked_files(status, changed),
              (std::vector<std::string>{"src/a.cpp", "notes/", "moved.txt", "with space.md"}));
    // A tracked folder-looking path blocks only by equality.
    EXPECT_TRUE(blocked_files(" M notes/\n", changed).empty());
}

// A working copy with an upstream in a bare repository beside it, and a second clone
// that stands for the other developers pushing to it.
class GitCheckout : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name is part of the folder name, so tests of this fixture do not share
        // repositories.
        root_ = fs::temp_directory_path() /
                ("git-update-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was aborted before TearDown may have left its folder behind, and git init and
        // clone would then meet old content.
        fs::remove_all(root_);
        fs::create_directories(root_);
        sh("git init -q --bare -b main origin.git");
        // Git warns on stderr about cloning an empty repository; that is expected here.
        sh("git clone -q origin.git others 2>/dev/null");
        commit_in("others", "README.md", "first\n", "First commit");
        commit_in("others", "package.json", "{}\n", "Add package file");
        // Naming the destination makes the push reach main whatever the local branch of this clone
        // is called.
        sh("cd others && git push -q origin HEAD:main");
        sh("git clone -q origin.git work");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs one command in a shell that starts in root_. The identity variables let git commit,
    // while HOME and GIT_CONFIG_NOSYSTEM keep the machine's own git settings out. These exports
    // reach only this shell, not the git that check and apply start. The assertion ends sh alone,
    // so a calling test carries on after a failed command.
    void sh(const std::string& command) {
        const std::string full = "cd '" + root_.string() +
                                 "' && export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t "
                                 "GIT_COMMITTER_EMAIL=t@t GIT_CONFIG_NOSYSTEM=1 HOME='" +
                                 root_.string() + "' && " + command;
        ASSERT_EQ(std::system(full.c_str()), 0) << command;
    }
    void write(const std::string& path, const std::string& content) {
        fs::create_directories((root_ / path).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any git command reads it.
        std::ofstream(root_ / path) << content;
    }
    void commit_in(const std::string& clone, const std::string& file, const std::string& content,
                   const std::string& subject) {
        write(clone + "/" + file, content);
        // The subject sits inside single quotes and so must not contain one. git add -A also takes
        // in whatever else is changed in that clone, and git commit fails when nothing changed, so
        // the content must differ from what is already there.
        sh("cd " + clone + " && git add -A && git commit -q -m '" + subject + "'");
    }
    // Makes the commits in others and pushes them together; work learns of them only through a
    // fetch. File names restart at 0 on each call, so a second call in one test would write
    // identical files and have nothing to commit.
    void push_upstream(int commits) {
        for (int i = 0; i < commits; ++i) {
            commit_in("others", "upstream-" + std::to_string(i) + ".txt", "x\n",
                      "Upstream change " + std::to_string(i));
        }
        sh("cd others && git push -q origin HEAD:main");
    }

    // The path lies below the top of work, so the repository has to be found from a subfolder.
    // Tests that need another limit change time_limit on the returned value.
    GitUpdate update(std::vector<std::string> install_files = {}) const {
        return GitUpdate{
            .install_files = std::move(install_files), .checkout_dir = root_ / "work" / "sub", .time_limit = 60s};
    }

    fs::path root_;
};

TEST_F(GitCheckout, BehindIsCheckedAndFastForwarded) {
    fs::create_directories(root_ / "work" / "sub");
    commit_in("others", "package.json", "{\"v\":2}\n", "Change the package file");
    // One commit for package.json and two from here make the 3 that work is behind.
    push_upstream(2);

    const auto status = update({"package.json"}).check();
    EXPECT_TRUE(status.supported);
    EXPECT_EQ(status.reason, std::nullopt);
    EXPECT_EQ(status.branch, "main");
    EXPECT_EQ(status.upstream, "origin/main");
    EXPECT_EQ(status.behind, 3u);
    EXPECT_EQ(status.ahead, 0u);
    ASSERT_EQ(status.commits.size(), 3u);
    // Commits are listed newest first. Only the end of each entry is compared, since the text
    // before the subject differs from run to run.
    EXPECT_TRUE(status.commits[0].ends_with(" Upstream change 1"));
    EXPECT_TRUE(status.commits[2].ends_with(" Change the package file"));
    EXPECT_TRUE(status.needs_install);
    EXPECT_TRUE(status.blocked_by.empty());
    // Read as seconds since 1970 this bound falls in November 2023, so a stamp left at zero fails.
    EXPECT_GT(status.last_checked, 1'700'000'000u);
    // The same three incoming commits need no install when none of them touches a listed file.
    EXPECT_FALSE(update({"other.json"}).check().needs_install);

    auto applied = update().apply();
    ASSERT_TRUE(applied) << applied.error().detail;
    // The returned status describes the checkout after the update, so nothing is left to pull.
    EXPECT_EQ(applied->behind, 0u);
    EXPECT_TRUE(fs::exists(root_ / "work" / "upstream-1.txt"));
}

TEST_F(GitCheckout, UpToDateAndAheadAreAnsweredWithoutPulling) {
    EXPECT_EQ(update().check().behind, 0u);
    commit_in("work", "local.txt", "mine\n", "Local work");
    commit_in("work", "local2.txt", "mine\n", "More local work");
    const auto status = update().check();
    EXPECT_EQ(status.ahead, 2u);
    EXPECT_EQ(status.behind, 0u);
    EXPECT_TRUE(status.commits.empty());
    // Two local commits do not block here, because with behind at 0 there is nothing to merge;
    // apply succeeds and leaves them in place.
    auto applied = update().apply();
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->ahead, 2u);
}

TEST_F(GitCheckout, DivergedOrLocallyChangedFilesBlockTheApply) {
    push_upstream(3);
    commit_in("work", "local.txt", "mine\n", "Local work");
    auto diverged = update().apply();
    ASSERT_FALSE(diverged);
    // The detail counts the local side: 1 commit ahead, not the 3 behind.
    EXPECT_EQ(diverged.error(), (Error{ErrorCode::update_blocked, std::nullopt, "1 local commits"}));

    // This drops the local commit and moves work to origin/main as the fetch inside apply left it,
    // so that from here only changed files can block.
    sh("cd work && git reset -q --hard origin/main");
    commit_in("others", "README.md", "changed upstream\n", "Edit the readme");
    commit_in("others", "notes/a.md", "note\n", "Add a note");
    sh("cd others && git push -q origin HEAD:main");
    write("work/README.md", "changed here\n");
    // Changed here but by no incoming commit, so package.json must be absent from blocked_by.
    write("work/package.json", "{\"local\":true}\n");
    // No file in notes is tracked in work, so git status reports the whole folder as one entry,
    // and the incoming notes/a.md makes it block.
    write("work/notes/mine.md", "untracked\n");

    const auto status = update().check();
    EXPECT_EQ(status.blocked_by, (std::vector<std::string>{"README.md", "notes/"}));
    auto blocked = update().apply();
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), (Error{ErrorCode::update_blocked, std::nullopt, "README.md, notes/"}));
}

TEST_F(GitCheckout, StatesThatStopTheCheckEarly) {
    sh("cd work && git checkout -q --detach");
    auto detached = update().check();
    EXPECT_EQ(detached.reason, GitReason::detached);
    EXPECT_EQ(detached.branch, std::nullopt);
    EXPECT_EQ(detached.detail, std::nullopt);
    EXPECT_GT(detached.last_checked, 0u);

    // A branch created from a detached HEAD gets no tracking configuration, which gives a branch
    // name without an upstream.
    sh("cd work && git checkout -q -b alone");
    auto alone = update().check();
    EXPECT_EQ(alone.reason, GitReason::no_upstream);
    EXPECT_EQ(alone.branch, "alone");
    EXPECT_EQ(alone.upstream, std::nullopt);
    EXPECT_FALSE(alone.supported);
    // For these early states apply fails with the name of the reason as its detail.
    EXPECT_EQ(update().apply().error(), (Error{ErrorCode::update_unavailable, std::nullopt, "no_upstream"}));

    const GitUpdate outside{.install_files = {}, .checkout_dir = fs::path("/"), .time_limit = 60s};
    auto none = outside.check();
    EXPECT_EQ(none.reason, GitReason::not_a_checkout);
    EXPECT_EQ(none.detail, std::nullopt);
    EXPECT_FALSE(none.supported);
    EXPECT_EQ(outside.apply().error(), (Error{ErrorCode::update_unavailable, std::nullopt, "not_a_checkout"}));

    fs::create_directories(root_ / "empty-path");
    // With an empty folder as the whole PATH, git cannot be found. This has to stay the last step,
    // since the shell commands above need git through the same variable.
    ScopedEnv path("PATH", (root_ / "empty-path").string());
    auto missing = update().check();
    EXPECT_EQ(missing.reason, GitReason::git_missing);
    ASSERT_TRUE(missing.detail);
    EXPECT_TRUE(missing.detail->starts_with("git: ")) << *missing.detail;
}

TEST_F(GitCheckout, FailingFetchReportsGitsLastLine) {
    // Only the address changes; main still tracks origin/main, so the check gets past the upstream
    // test and fails in the fetch itself.
    sh("cd work && git remote set-url origin '" + (root_ / "gone.git").string() + "'");
    auto status = update().check();
    EXPECT_EQ(status.reason, GitReason::fetch_failed);
    ASSERT_TRUE(status.detail);
    EXPECT_EQ(*status.detail, "and the repository exists.");  // the last line of what git wrote
    auto applied = update().apply();
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().code, ErrorCode::update_unavailable);
    // Unlike the early states, a failed fetch hands git's own message on to apply's error instead
    // of the reason name.
    EXPECT_EQ(applied.error().detail, *status.detail);
}

// A fetch whose far side never answers (and whose helper started a child of its own
// that holds the pipes): the check ends at the time limit and nothing is left running.
TEST_F(GitCheckout, HangingFetchIsKilledWithItsWholeTree) {
    // The background sleep inherits the script's pipes and its pid goes to a file. exec then turns
    // the script itself into a sleep, so git waits for an answer that never comes.
    write("hang.sh",
          "#!/bin/sh\n"
          "sleep 300 &\n"
          "echo $! > '" +
              (root_ / "grandchild.pid").string() +
              "'\n"
              "exec sleep 300\n");
    fs::permissions(root_ / "hang.sh", fs::perms::owner_all);
    // uploadpack names the program git starts as the remote side of a fetch, which puts the script
    // in that place.
    sh("cd work && git config remote.origin.uploadpack '" + (root_ / "hang.sh").string() + "'");

    const auto status =
        testing::with_helper_started(root_ / "grandchild.pid", 2s, [&](std::chrono::milliseconds limit) {
            GitUpdate hurried = update();
            hurried.time_limit = limit;
            return hurried.check();
        });
    EXPECT_EQ(status.reason, GitReason::fetch_failed);
    ASSERT_TRUE(status.detail);
    EXPECT_NE(status.detail->find("timed out"), std::string::npos) << *status.detail;

    std::ifstream pid_file(root_ / "grandchild.pid");
    pid_t grandchild = 0;
    ASSERT_TRUE(pid_file >> grandchild);
    // The killed grandchild is reaped by init; allow it that moment.
    for (int i = 0; i < 300 && ::kill(grandchild, 0) == 0; ++i) std::this_thread::sleep_for(100ms);
    // Signal 0 delivers nothing and only asks whether the process exists. A killed process still
    // exists until it is reaped, which is why the loop above waits up to 300 times 100 ms, or 30
    // seconds.
    EXPECT_EQ(::kill(grandchild, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace quill::tollan
