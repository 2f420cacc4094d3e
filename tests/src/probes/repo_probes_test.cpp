// The git and gh probes against real repositories with a bare upstream, and against fake
// tools where the tool's answer or its hanging is the point.

#include "src/probes/repo_probes.h"

#include <signal.h>

#include <fstream>

#include "probe_fixture.h"

namespace quill::probes {
namespace {

using testing::ProbeTest;
using testing::TempDataRoot;
using testing::TempFolder;

// Drives the git probes against repositories built in the data root, then replaces git and gh with
// shell scripts whose output and exit code the tests choose. Script and test meet in the data
// root, which is the working directory: the test writes `answer` and `code`, the script reads them
// and leaves its arguments in `args`. With real repositories, clone_with_upstream has to run
// before upstream_moves_on, which needs a pushed main branch to clone and an origin to fetch from.
class GitProbes : public ProbeTest {
protected:
    // The data root as a clone of a bare upstream, package.json committed and pushed.
    void clone_with_upstream() {
        // The git helper passes init.defaultBranch=main here too, so the bare repository's HEAD
        // names the branch pushed below and a later clone checks it out.
        git(upstream_.path(), {"init", "--bare", "--quiet"});
        git(root(), {"init", "--quiet"});
        git(root(), {"add", "package.json"});
        git(root(), {"commit", "--quiet", "-m", "first"});
        git(root(), {"remote", "add", "origin", upstream_.path().string()});
        // `-u` makes origin/main the upstream of main. Without it `@{u}` names nothing, and the
        // unpushed probe would answer false for that reason alone.
        git(root(), {"push", "--quiet", "-u", "origin", "main"});
    }

    // Another clone pushes a commit, and the data root fetches it without merging.
    void upstream_moves_on() {
        TempFolder other;
        git(other.path(), {"clone", "--quiet", upstream_.path().string(), "."});
        TempDataRoot::write(other.path() / "notes.md", "later\n");
        git(other.path(), {"add", "notes.md"});
        git(other.path(), {"commit", "--quiet", "-m", "later"});
        git(other.path(), {"push", "--quiet", "origin", "HEAD:main"});
        // A fetch moves origin/main and leaves HEAD where it was. A pull would merge the commit,
        // and HEAD..@{u} would be empty again.
        git(root(), {"fetch", "--quiet"});
    }

    TempFolder upstream_;
};

TEST_F(GitProbes, ACleanCloneHasNothingToReport) {
    clone_with_upstream();
    EXPECT_FALSE(git_has_uncommitted_changes());
    EXPECT_FALSE(git_has_unpushed_commits());
}

TEST_F(GitProbes, AnUntrackedOrChangedFileCountsAsUncommitted) {
    clone_with_upstream();
    TempDataRoot::write(root() / "draft.md", "new\n");
    EXPECT_TRUE(git_has_uncommitted_changes());
    // The untracked file goes first, so that the second true can come only from the changed
    // tracked file.
    std::filesystem::remove(root() / "draft.md");
    TempDataRoot::write(root() / "package.json", "{\"changed\":true}");
    EXPECT_TRUE(git_has_uncommitted_changes());
}

// The count is of HEAD..@{u}: commits upstream that HEAD lacks, not local ones unpushed.
TEST_F(GitProbes, CountsTheUpstreamCommitsThatHeadLacks) {
    clone_with_upstream();
    TempDataRoot::write(root() / "local.md", "mine\n");
    git(root(), {"add", "local.md"});
    git(root(), {"commit", "--quiet", "-m", "local only"});
    EXPECT_FALSE(git_has_unpushed_commits()) << "a local commit ahead of the upstream";

    // From here the two branches have diverged by one commit each. HEAD..@{u} still counts 1, the
    // commit from the other clone.
    upstream_moves_on();
    EXPECT_TRUE(git_has_unpushed_commits()) << "the upstream one commit ahead";
}

TEST_F(GitProbes, NoUpstreamOrNoRepositoryAnswersFalse) {
    EXPECT_FALSE(git_has_uncommitted_changes()) << "not a repository, though package.json lies there";
    EXPECT_FALSE(git_has_unpushed_commits());

    git(root(), {"init", "--quiet"});
    git(root(), {"add", "package.json"});
    git(root(), {"commit", "--quiet", "-m", "first"});
    // The commit gives HEAD something to name, so the missing upstream is what is left to make the
    // count fail.
    EXPECT_FALSE(git_has_unpushed_commits()) << "a branch without upstream";
}

TEST_F(GitProbes, ReadsGitsOutputAndExitCode) {
    // The fake answers from files in the data root and notes how it was started.
    fake_tool("git", "printf '%s\\n' \"$@\" > args; env > env; cat answer; exit $(cat code)");
    struct Case {
        const char* answer;
        int code;
        bool uncommitted;
        bool upstream_ahead;
    };
    // Both probes get the same text. ` M a.md` is not blank, so it means uncommitted changes, but
    // it is no number and counts as 0. `0` is likewise output without being a positive count. The
    // last case repeats `3` with exit 1: a failed git answers false whatever it printed.
    const Case cases[] = {
        {"\n\n  \n", 0, false, false}, {" M a.md\n", 0, true, false}, {"3\n", 0, true, true},   {"0\n", 0, true, false},
        {"+7", 0, true, true},         {"-3", 0, true, false},        {"3\n", 1, false, false},
    };
    for (const auto& c : cases) {
        TempDataRoot::write(root() / "answer", c.answer);
        TempDataRoot::write(root() / "code", std::to_string(c.code));
        EXPECT_EQ(git_has_uncommitted_changes(), c.uncommitted) << c.answer << " exit " << c.code;
        EXPECT_EQ(git_has_unpushed_commits(), c.upstream_ahead) << c.answer << " exit " << c.code;
    }
    // Each start overwrites `args`, so this shows the last one: git_has_unpushed_commits in the
    // final case.
    EXPECT_EQ(TempDataRoot::read(root() / "args"), "rev-list\n--count\nHEAD..@{u}\n");
    // git never waits for a password prompt that nobody would answer.
    EXPECT_NE(TempDataRoot::read(root() / "env").find("GIT_TERMINAL_PROMPT=0\n"), std::string::npos);
}

TEST(ParseCount, OnlyAPlainUnsignedNumberCounts) {
    // One leading plus is accepted, while a minus, a space or a trailing letter makes the whole
    // text 0. The last two rows sit on either side of the 64-bit limit: the largest value is kept,
    // and one more gives 0 instead of wrapping round or stopping at the maximum.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"3", 3},
        {"+3", 3},
        {"0", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"-3", 0},
        {"3a", 0},
        {" 3", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(parse_count(text), count) << '"' << text << '"';
}

class GhProbes : public ProbeTest {
protected:
    void SetUp() override { fake_tool("gh", "printf '%s\\n' \"$@\" > args; cat answer; exit $(cat code)"); }
    // Call this before the probe, since the script reads both files when it starts. Both are
    // rewritten each time, so an exit code from an earlier case does not carry over.
    void answer(const std::string& text, int code = 0) {
        TempDataRoot::write(root() / "answer", text);
        TempDataRoot::write(root() / "code", std::to_string(code));
    }
};

TEST_F(GhProbes, ANonEmptyListFindsTheTask) {
    const std::pair<std::string, int> cases[] = {
        {"[{\"number\":12}]\n", 0}, {"[]\n", 0}, {"  \n", 0}, {"[{\"number\":12}]", 1}};
    for (const auto& [text, code] : cases) {
        answer(text, code);
        // The first and last cases hold the same list, but the last exits with 1 and must not
        // count as found.
        const bool found = code == 0 && text.starts_with("[{");
        EXPECT_EQ(gh_find_issue_for_task("T-12"), found) << text << " exit " << code;
        EXPECT_EQ(gh_find_pr_for_task("T-12"), found) << text << " exit " << code;
    }
}

TEST_F(GhProbes, TheTaskIdIsOneArgumentAsItStands) {
    answer("[]");
    EXPECT_FALSE(gh_find_issue_for_task("  T-1; touch hacked $(id) "));
    // The script prints one argument per line, so the id standing on a single line with its outer
    // spaces shows that it was neither split nor trimmed.
    EXPECT_EQ(TempDataRoot::read(root() / "args"),
              "issue\nlist\n--state\nall\n--search\n  T-1; touch hacked $(id) \n--limit\n1\n--json\nnumber\n");
    // Had a shell read the id, the part after the semicolon would have created this file.
    EXPECT_FALSE(std::filesystem::exists(root() / "hacked"));

    // Blanks alone are not an empty id: gh is still started and gets them unchanged.
    gh_find_pr_for_task("   ");
    EXPECT_EQ(TempDataRoot::read(root() / "args"),
              "pr\nlist\n--state\nall\n--search\n   \n--limit\n1\n--json\nnumber\n");
}

TEST_F(GhProbes, AnEmptyTaskIdNeverStartsGh) {
    // With this answer a started gh would make both probes true, and it would also leave `args`
    // behind.
    answer("[{\"number\":1}]");
    EXPECT_FALSE(gh_find_issue_for_task(""));
    EXPECT_FALSE(gh_find_pr_for_task(""));
    EXPECT_FALSE(std::filesystem::exists(root() / "args"));
}

TEST_F(ProbeTest, AMissingToolAnswersFalse) {
    // A PATH holding neither git nor gh.
    testing::ScopedEnv path("PATH", root().string());
    EXPECT_FALSE(git_has_uncommitted_changes());
    EXPECT_FALSE(gh_find_issue_for_task("T-1"));
}

// A tool that never answers is ended with its process tree, and the probe says false.
TEST_F(ProbeTest, AHangingToolIsEndedAndAnswersFalse) {
    for (const std::string tool : {"git", "gh"}) {
        // The script notes its own pid and that of a background sleep, then waits. Ending just the
        // shell would leave the sleep running, which the check on `child` would notice.
        fake_tool(tool, "echo $$ > pid; sleep 600 & echo $! > child; wait");
        // Clears what the previous tool's round wrote, so that an old pid is not taken for this
        // tool's.
        for (const char* file : {"pid", "child"}) std::filesystem::remove(root() / file);
        const bool answer = tool == "git" ? git_has_unpushed_commits(std::chrono::seconds(3))
                                          : gh_find_pr_for_task("T-1", std::chrono::seconds(3));
        EXPECT_FALSE(answer) << tool;
        for (const char* file : {"pid", "child"}) {
            const std::string written = TempDataRoot::read(root() / file);
            if (written.empty()) continue;  // ended before it got that far
            const pid_t pid = std::stoi(written);
            EXPECT_TRUE(testing::process_gone(pid)) << tool << " " << file;
        }
    }
}

}  // namespace
}  // namespace quill::probes
