// The probe runner: what the child sees of the environment, how its end is reported, and
// its failure to start.

#include "src/probes/subprocess.h"

#include "probe_fixture.h"

namespace quill::probes {
namespace {

using testing::ProbeTest;
using testing::ScopedEnv;

// Runs small programs through run_subprocess and compares the environment they got, their output
// and exit code, or the error. A program that ran and exited non-zero is still a result with its
// code; the error side holds a failure to start and a run past its limit. Expected environment
// lines are taken from scrubbed_env, followed by the extra entries of the call.
TEST_F(ProbeTest, TheChildSeesOnlyTheListedVariablesInOrder) {
    ScopedEnv proxy("HTTPS_PROXY", "http://127.0.0.1:9");
    ScopedEnv token("GH_TOKEN", "secret");
    ScopedEnv lang("LANG", "ja_JP.UTF-8");
    ScopedEnv term("TERM", "xterm");
    ScopedEnv home("HOME", "/home/テスト");
    // These two bytes are not valid UTF-8, and the variable is expected to be missing from the
    // child altogether.
    ScopedEnv not_text("LC_ALL", std::string("\xff\xfe"));

    const auto run = run_subprocess("env", {}, probe_limit, {"EXTRA=1"});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit_code, 0);
    std::string expected;
    for (const auto& entry : scrubbed_env()) expected += entry + "\n";
    EXPECT_EQ(run->out, expected + "EXTRA=1\n");
    EXPECT_TRUE(run->out.starts_with("HOME=/home/テスト\nPATH=")) << run->out;
    for (const char* hidden : {"HTTPS_PROXY", "GH_TOKEN", "LC_ALL"}) {
        EXPECT_EQ(run->out.find(hidden), std::string::npos) << hidden;
    }
    EXPECT_NE(run->out.find("LANG=ja_JP.UTF-8\n"), std::string::npos);
}

TEST_F(ProbeTest, WithoutPathTheChildGetsNone) {
    ScopedEnv path("PATH", std::nullopt);
    // The absolute path is needed because there is no PATH to search.
    const auto run = run_subprocess("/usr/bin/env", {});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->out.find("PATH="), std::string::npos) << run->out;
}

TEST_F(ProbeTest, ReportsTheExitOutputAndWorkingFolder) {
    struct Case {
        std::string script;
        std::int64_t exit_code;
        std::string out;
    };
    // The byte \377 comes back as U+FFFD, three bytes in UTF-8. Its literal is split before the b,
    // which would otherwise be read as one more hex digit of \xBD. A script killed by a signal
    // reports -1 and keeps what it had printed.
    const Case cases[] = {
        {"pwd; echo oops >&2; exit 4", 4, root().string() + "\n"},
        {"printf 'a\\377b'", 0,
         "a\xEF\xBF\xBD"
         "b"},
        {"echo partial; kill -9 $$", -1, "partial\n"},
    };
    for (const auto& c : cases) {
        const auto run = run_subprocess("/bin/sh", {"-c", c.script});
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->exit_code, c.exit_code) << c.script;
        EXPECT_EQ(run->out, c.out) << c.script;
    }
}

TEST_F(ProbeTest, AProgramThatCannotStartFailsWithItsReason) {
    const auto missing = run_subprocess("quill-no-such-tool", {"x"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "spawn 'quill-no-such-tool' failed: No such file or directory");

    fake_tool("slow", "sleep 600");
    // Running past the limit is reported with the same prefix as a failed start.
    const auto slow = run_subprocess("slow", {}, std::chrono::seconds(1));
    ASSERT_FALSE(slow);
    EXPECT_TRUE(slow.error().starts_with("spawn 'slow' failed: ")) << slow.error();
}

}  // namespace
}  // namespace quill::probes
