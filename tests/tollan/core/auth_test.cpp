// Sign-in status, sign-in and the Codex catalogue against the fake tools, copied into a
// private store of the test's own behind a small wrapper that can start a grandchild
// (to check that a kill reaches the whole process group) and change the exit status.

#include <gtest/gtest.h>
#include <signal.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "tests/process_wait.h"
#include "tests/scoped_env.h"
#include "tests/temp_folder.h"
#include "tollan/core/auth.h"
#include "tollan/core/codex_models.h"
#include "tollan/core/tollan.h"

namespace quill::tollan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::ends_soon;
using testing::read_pid;
using testing::ScopedEnv;

// Runs a coroutine on the runtime's executor and blocks the test thread until its result is there.
// Work that takes over 60 seconds marks the test as failed; get then still waits for the end, and
// rethrows whatever the coroutine threw.
template <class T>
T wait_for(runtime::Runtime& runtime, asio::awaitable<T> work) {
    auto future = asio::co_spawn(runtime.executor(), std::move(work), asio::use_future);
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return future.get();
}

class FakeTools : public ::testing::Test {
protected:
    // The two tools lie at different depths: claude directly in its version folder, codex under
    // bin. The catalogue test spells out the codex path again, so the two must change together.
    void SetUp() override {
        install("claude-code/2.1.3", "claude", "claude");
        install("codex/0.46.0", "bin/codex", "codex");
    }

    // Writes a shell script that stands where the tool's program is expected and runs the fake
    // under node. Its three variables do nothing while unset or empty. WRAPPER_PID_FILE receives
    // the script's own pid, WRAPPER_GRANDCHILD_FILE the pid of a background sleep. Without
    // WRAPPER_EXIT the script ends in exec, so node takes over that same pid; with it, node runs
    // as a child and the script then exits with the given status whatever node returned.
    void install(const std::string& version_folder, const std::string& executable, const std::string& fake) {
        const fs::path program = store_.path() / version_folder / executable;
        testing::write_file(
            program,
            "#!/bin/sh\n"
            "if [ -n \"$WRAPPER_PID_FILE\" ]; then echo $$ > \"$WRAPPER_PID_FILE\"; fi\n"
            "if [ -n \"$WRAPPER_GRANDCHILD_FILE\" ]; then sleep 300 & echo $! > \"$WRAPPER_GRANDCHILD_FILE\"; fi\n"
            "if [ -n \"$WRAPPER_EXIT\" ]; then node '" QUILL_SOURCE_DIR "/stand-ins/tools/" +
                fake +
                "' \"$@\"; exit \"$WRAPPER_EXIT\"; fi\n"
                "exec node '" QUILL_SOURCE_DIR "/stand-ins/tools/" +
                fake + "' \"$@\"\n");
        fs::permissions(program, fs::perms::owner_all);
        testing::write_file(store_.path() / version_folder / completion_stamp, "test\n");
    }

    // Declared first because tollan_ is built from its path. Members are destroyed in reverse
    // order, so the folder goes only after tollan_ and runtime_ are gone.
    testing::TempFolder store_;
    runtime::Runtime runtime_{2, 2};
    Tollan tollan_{Config::make(store_.path(), "test")};
};

TEST_F(FakeTools, SignInStatusInBothToolsForms) {
    struct Case {
        Tool tool;
        const char* variable;
        const char* value;
        AuthStatus expected;
    };
    // Each row steers the fake through one variable. An empty email still means signed in, only
    // without an account, and a Codex sign-in by API key counts as logged out.
    const Case cases[] = {
        {Tool::claude, "FAKE_CLAUDE_AUTH", "logged_in", {SignIn::logged_in, "learner@example.com"}},
        {Tool::claude, "FAKE_CLAUDE_EMAIL", "", {SignIn::logged_in, std::nullopt}},
        {Tool::claude, "FAKE_CLAUDE_AUTH", "logged_out", {SignIn::logged_out, std::nullopt}},
        {Tool::claude, "FAKE_CLAUDE_MODE", "garbage", {SignIn::unknown, std::nullopt}},
        {Tool::codex, "FAKE_CODEX_AUTH", "chatgpt", {SignIn::logged_in, std::nullopt}},
        {Tool::codex, "FAKE_CODEX_AUTH", "apikey", {SignIn::logged_out, std::nullopt}},
        {Tool::codex, "FAKE_CODEX_AUTH", "none", {SignIn::logged_out, std::nullopt}},
    };
    for (const auto& c : cases) {
        ScopedEnv variable(c.variable, c.value);
        auto status = wait_for(runtime_, auth_status(tollan_, runtime_, c.tool));
        // Output that can't be understood is no error: the call succeeds and the state inside is
        // unknown. The assertion has to come before the dereference in the next check.
        ASSERT_TRUE(status) << c.variable;
        EXPECT_EQ(*status, c.expected) << c.variable << "=" << c.value;
    }
}

TEST_F(FakeTools, AStatusQueryThatHangsIsUnknownAndLeavesNothingBehind) {
    ScopedEnv hang("FAKE_CLAUDE_MODE", "hang");
    ScopedEnv grandchild("WRAPPER_GRANDCHILD_FILE", (store_.path() / "grandchild.pid").string());
    // The fake never answers, so the 1500 ms limit ends the query. That too gives the value
    // unknown and not an error.
    auto status = wait_for(runtime_, auth_status(tollan_, runtime_, Tool::claude, 1500ms));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (AuthStatus{SignIn::unknown, std::nullopt}));
    const pid_t left = read_pid(store_.path() / "grandchild.pid");
    ASSERT_GT(left, 0);
    // The background sleep would run for 300 seconds, so its early end shows that the kill reached
    // more than the process that was started directly.
    EXPECT_TRUE(ends_soon(left));
}

TEST_F(FakeTools, AMissingToolIsReportedAsSuch) {
    // Nothing is ever installed under this folder, so both the status query and the sign-in have
    // to fail with cli_missing and name the tool they were asked for.
    const Tollan bare(Config::make(store_.path() / "empty", "test"));
    for (Tool tool : all_tools) {
        auto status = wait_for(runtime_, auth_status(bare, runtime_, tool));
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), (Error{ErrorCode::cli_missing, tool, ""}));
        auto signed_in = wait_for(runtime_, login(bare, runtime_, tool));
        ASSERT_FALSE(signed_in);
        EXPECT_EQ(signed_in.error(), (Error{ErrorCode::cli_missing, tool, ""}));
    }
}

TEST_F(FakeTools, SignInEndsWithTheToolsOwnVerdict) {
    EXPECT_TRUE(wait_for(runtime_, login(tollan_, runtime_, Tool::claude)));
    {
        // The fake fails with a message of its own, and that message becomes the detail of the
        // error.
        ScopedEnv fail("FAKE_CODEX_MODE", "fail");
        auto failed = wait_for(runtime_, login(tollan_, runtime_, Tool::codex));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), (Error{ErrorCode::login_failed, Tool::codex, "Login was not completed"}));
    }
    {
        // The fake runs as in the successful sign-in above, but the wrapper turns its exit status
        // into 1. The status decides, and with no message from the tool the detail is the general
        // text "sign-in failed".
        ScopedEnv quiet_failure("WRAPPER_EXIT", "1");
        auto failed = wait_for(runtime_, login(tollan_, runtime_, Tool::claude));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), (Error{ErrorCode::login_failed, Tool::claude, "sign-in failed"}));
    }
}

TEST_F(FakeTools, ACancelledOrTimedOutSignInIsStoppedWithItsWholeTree) {
    ScopedEnv hang("FAKE_CLAUDE_MODE", "hang");
    ScopedEnv leader("WRAPPER_PID_FILE", (store_.path() / "leader.pid").string());
    ScopedEnv grandchild("WRAPPER_GRANDCHILD_FILE", (store_.path() / "grandchild.pid").string());

    // Spawned directly and not through wait_for, because the test has to act while the sign-in is
    // still pending.
    auto pending = asio::co_spawn(runtime_.executor(), login(tollan_, runtime_, Tool::claude), asio::use_future);
    // Both pids are read before the cancel, so the cancel meets a sign-in whose processes are
    // already running.
    const pid_t group = read_pid(store_.path() / "leader.pid");
    const pid_t left = read_pid(store_.path() / "grandchild.pid");
    // A zero here would make the later kill(-group, 0) ask about the test's own process group.
    ASSERT_GT(group, 0);
    ASSERT_GT(left, 0);
    tollan_.cancel_login(Tool::claude);
    ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
    auto cancelled = pending.get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), (Error{ErrorCode::stopped, Tool::claude, ""}));
    EXPECT_TRUE(ends_soon(left));
    // Signal 0 sends nothing and only checks for existence, and a negative pid addresses a whole
    // group. ESRCH therefore means that no process is left in the group led by the wrapper.
    EXPECT_TRUE(::kill(-group, 0) == -1 && errno == ESRCH);

    // Without this, the read below could return the pid left over from the cancelled run.
    fs::remove(store_.path() / "grandchild.pid");
    // The empty braces pass no address callback. Running out of time gives the same stopped error
    // as a cancel.
    auto timed_out = wait_for(runtime_, login(tollan_, runtime_, Tool::claude, {}, 1500ms));
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error(), (Error{ErrorCode::stopped, Tool::claude, ""}));
    const pid_t second = read_pid(store_.path() / "grandchild.pid");
    ASSERT_GT(second, 0);
    EXPECT_TRUE(ends_soon(second));

    // Nothing is pending any more, so a cancel reaches nobody and the next sign-in runs.
    tollan_.cancel_login(Tool::claude);
    // Overrides the "hang" set at the top of the test, so this last sign-in can finish.
    ScopedEnv done("FAKE_CLAUDE_MODE", "ok");
    EXPECT_TRUE(wait_for(runtime_, login(tollan_, runtime_, Tool::claude)));
}

// Where no browser opens, the learner needs the address each tool prints while it waits:
// Claude Code on standard output, Codex on standard error.
TEST_F(FakeTools, TheSignInAddressEachToolPrintsIsHeardWhileTheSignInWaits) {
    ScopedEnv claude_hang("FAKE_CLAUDE_MODE", "hang");
    ScopedEnv codex_hang("FAKE_CODEX_MODE", "hang");
    const std::pair<Tool, std::string> cases[] = {
        {Tool::claude,
         "https://claude.ai/oauth/authorize?code=true&client_id=fake-client&response_type=code&state=fake-state"},
        {Tool::codex,
         "https://auth.openai.com/oauth/authorize?response_type=code&client_id=fake-client&state=fake-state"},
    };
    for (const auto& [tool, expected] : cases) {
        // The callback refers to heard and times, which live for one round of the loop, so the
        // sign-in has to end before the round does. The wait on pending sees to that.
        std::promise<std::string> heard;
        auto address = heard.get_future();
        std::atomic<int> times = 0;
        auto pending = asio::co_spawn(runtime_.executor(),
                                      login(tollan_, runtime_, tool,
                                            [&](const std::string& printed) {
                                                // A promise takes a value once and throws on a
                                                // second set_value. The counter prevents that, and
                                                // it is atomic because the callback may run on a
                                                // runtime thread while the test thread waits.
                                                if (times++ == 0) heard.set_value(printed);
                                            }),
                                      asio::use_future);
        ASSERT_EQ(address.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(address.get(), expected);
        tollan_.cancel_login(tool);
        ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(pending.get().error(), (Error{ErrorCode::stopped, tool, ""}));
        // Checked only after the sign-in has ended, when no further call can come.
        EXPECT_EQ(times, 1);
    }
}

TEST(SignInAddress, TheFirstHttpsAddressOfALine) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"If the browser didn't open, visit: https://x.example/a?b=c&d=e", "https://x.example/a?b=c&d=e"},
        {"\x1B[4mhttps://x.example/p\x1B[0m then more", "https://x.example/p"},
        {"open <https://x.example/q> or \"https://x.example/r\"", "https://x.example/q"},
        {"Starting local login server on http://localhost:1455.", std::nullopt},
        {"https:// alone", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(sign_in_address(line), expected) << line;
}

// The older of two sign-ins ending on its own must leave the newer one cancellable.
TEST_F(FakeTools, ACancelReachesTheNewestSignInOfATool) {
    ScopedEnv hang("FAKE_CODEX_MODE", "hang");
    // Held in an optional so that the pid file can be switched between the two sign-ins: emplace
    // destroys the old setting before it makes the new one.
    std::optional<ScopedEnv> leader(std::in_place, "WRAPPER_PID_FILE", (store_.path() / "older.pid").string());
    // The 2 second limit makes this sign-in end by itself while the newer one, started without
    // that limit, goes on.
    auto older = asio::co_spawn(runtime_.executor(), login(tollan_, runtime_, Tool::codex, {}, 2s), asio::use_future);
    // The wrapper reads the variable when it starts, so the older one must have written its pid
    // before the variable changes.
    ASSERT_GT(read_pid(store_.path() / "older.pid"), 0);
    leader.emplace("WRAPPER_PID_FILE", (store_.path() / "newer.pid").string());
    auto newer = asio::co_spawn(runtime_.executor(), login(tollan_, runtime_, Tool::codex), asio::use_future);
    ASSERT_GT(read_pid(store_.path() / "newer.pid"), 0);

    ASSERT_EQ(older.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(older.get().error().code, ErrorCode::stopped);
    // A wait of zero seconds only looks: timeout means the newer sign-in is still running after
    // the older one ended.
    EXPECT_EQ(newer.wait_for(0s), std::future_status::timeout);
    // If the older sign-in's end had also cleared the record of the newer one, this cancel would
    // reach nobody and the wait below would fail.
    tollan_.cancel_login(Tool::codex);
    ASSERT_EQ(newer.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(newer.get().error(), (Error{ErrorCode::stopped, Tool::codex, ""}));
}

TEST_F(FakeTools, CodexCatalogueOrEmpty) {
    const fs::path codex = store_.path() / "codex/0.46.0/bin/codex";
    const auto models = wait_for(runtime_, list(runtime_, codex, store_.path()));
    // An assertion and not an expectation, since models[0] is read next.
    ASSERT_EQ(models.size(), 2u);
    EXPECT_TRUE(models[0].efforts.size() > 0);

    {
        ScopedEnv unsupported("FAKE_CODEX_MODELS", "unsupported");
        EXPECT_TRUE(wait_for(runtime_, list(runtime_, codex, store_.path())).empty());
    }
    {
        // The fake runs as in the first query, but the exit status 1 makes its catalogue count for
        // nothing.
        ScopedEnv exit_after("WRAPPER_EXIT", "1");
        EXPECT_TRUE(wait_for(runtime_, list(runtime_, codex, store_.path())).empty());
    }
    ScopedEnv hang("FAKE_CODEX_MODE", "hang");
    ScopedEnv models_hang("FAKE_CODEX_MODELS", "hang");
    ScopedEnv grandchild("WRAPPER_GRANDCHILD_FILE", (store_.path() / "models-grandchild.pid").string());
    // A timeout gives an empty list like the other failures, so a caller can't tell them apart
    // from the result. The hung query's background process has to be gone as well.
    EXPECT_TRUE(wait_for(runtime_, list(runtime_, codex, store_.path(), 1500ms)).empty());
    const pid_t left = read_pid(store_.path() / "models-grandchild.pid");
    ASSERT_GT(left, 0);
    EXPECT_TRUE(ends_soon(left));
}

}  // namespace
}  // namespace quill::tollan
