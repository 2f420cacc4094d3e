/*
 * Runs real /bin/sh children to check how output is captured, input is fed, time limits are
 * enforced and process groups are killed. The RunToEnd tests block on one call and inspect the
 * finished result, while the Child tests drive pipes and waits as coroutines on a Runtime. Tests
 * that start background processes count survivors through /proc, which ties them to Linux. They
 * use the reported pid as a group id, so they rely on the child leading its own process group.
 */
#include "platform/runtime/process.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include "platform/runtime/runtime.h"

namespace quill::runtime {
namespace {

using namespace std::chrono_literals;

// The script travels as one argument after -c, so the shell itself handles its `&`, `;` and
// redirections.
Command shell(const std::string& script) {
    Command command;
    command.program = "/bin/sh";
    command.args = {"-c", script};
    return command;
}

// Processes of the group that are still alive (zombies waiting for their reaper do not count).
int live_members(pid_t group) {
    int live = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that are no process have no such file, and a process can vanish between the
        // listing and the open. Both fail to read here and are skipped.
        if (!std::getline(stat, line)) continue;
        // The second field is the command name in parentheses and may itself hold spaces or a ')',
        // so the fields are counted from the last ')'. In "12 (a) b) S 1 12" that leaves "S 1 12":
        // state, parent, group.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0, process_group = 0;
        rest >> state >> parent >> process_group;
        if (process_group == group && state != 'Z' && state != 'X') ++live;
    }
    return live;
}

// Killed processes disappear some time after the signal, so this polls instead of looking once.
// The count comes before the deadline check, so an empty group succeeds whatever the ceiling is.
bool group_ends_within(pid_t group, std::chrono::seconds ceiling) {
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    while (live_members(group) > 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(RunToEnd, ReadsBothPipesWhileTheChildWritesMoreThanTheyHold) {
    // Both amounts exceed the 64 KiB a Linux pipe holds by default. A caller that read stdout to
    // its end before touching stderr would hang: the child would block on the full stderr pipe
    // with stdout still open.
    const auto finished = run_to_end(shell("head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; exit 3"), {}, 60s);
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_FALSE(finished->timed_out);
    EXPECT_EQ(finished->out.size(), 300000u);
    EXPECT_EQ(finished->err.size(), 200000u);
    EXPECT_EQ(finished->exit_code, 3);
}

TEST(RunToEnd, FeedsStandardInputLargerThanAPipe) {
    const std::string input(200000, 'q');
    // wc prints its count after end of file, so an answer also proves that the input pipe was
    // closed once everything was written.
    const auto finished = run_to_end(shell("wc -c"), input, 60s);
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->out, "200000\n");
}

TEST(RunToEnd, AGrandchildHoldingThePipesDoesNotKeepTheCallWaiting) {
    // The limit is far beyond the test's own ceiling: waiting for the pipes to end would
    // show up as a time-out.
    const auto finished = run_to_end(shell("sleep 120 & echo started"), {}, 100s);
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_FALSE(finished->timed_out);
    EXPECT_EQ(finished->out, "started\n");
    // The shell has ended, but the group keeps its id as long as the background sleep lives, so
    // the pid still addresses it.
    kill_tree(finished->pid);
    EXPECT_TRUE(group_ends_within(finished->pid, 30s));
}

TEST(RunToEnd, ATimeOutKillsTheWholeProcessGroup) {
    const auto finished = run_to_end(shell("sleep 300 & sleep 300 & echo up; sleep 300"), {}, 300ms);
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_TRUE(finished->timed_out);
    EXPECT_EQ(finished->signal, SIGKILL);
    // The signal above describes the shell alone; this covers the two sleeps it put in the
    // background.
    EXPECT_TRUE(group_ends_within(finished->pid, 30s));
}

TEST(RunToEnd, TheChildSeesOnlyTheEnvironmentItWasGiven) {
    ::setenv("QUILL_CHILD_TEST_SECRET", "s3cret", 1);
    ::setenv("QUILL_CHILD_TEST_KEPT", "kept", 1);
    const std::string_view removed[] = {"QUILL_CHILD_TEST_SECRET"};
    auto command = shell("echo \"[$QUILL_CHILD_TEST_SECRET][$QUILL_CHILD_TEST_KEPT]\"");
    command.environment = environment_without(removed);
    const auto finished = run_to_end(command, {}, 60s);
    ::unsetenv("QUILL_CHILD_TEST_SECRET");
    ::unsetenv("QUILL_CHILD_TEST_KEPT");
    // Comes after the unsetenv calls because a failed ASSERT returns from the test, which would
    // leave both variables set for later tests in this process.
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->out, "[][kept]\n");
}

TEST(RunToEnd, AProgramThatCannotStartIsAnError) {
    Command command;
    command.program = "/nonexistent/quill-tool";
    const auto finished = run_to_end(command, {}, 60s);
    ASSERT_FALSE(finished);
    // A failed start arrives as an error with the system's text, not as a finished run with an
    // exit code.
    EXPECT_EQ(finished.error(), "failed to start /nonexistent/quill-tool: No such file or directory");
}

TEST(KillTree, NeverSignalsTheCallerOrEveryProcess) {
    // Each of these would reach this test (or everything it may signal) if acted on.
    for (const pid_t pid : {pid_t{0}, pid_t{-1}, ::getpid(), ::getpgrp()}) kill_tree(pid);
    // Getting here is the check: a SIGKILL to the test's own group would have ended the process in
    // the loop.
    SUCCEED();
}

TEST(Child, StreamsOnTheRuntimeAndIsReapedByItsOwnPid) {
    Runtime runtime(2, 2);
    auto task = [&]() -> asio::awaitable<std::pair<std::string, int>> {
        auto child = Child::start(co_await asio::this_coro::executor, shell("tr a-z A-Z"));
        if (!child) throw std::runtime_error(child.error());
        // The buffer only points at the temporary string, which lives until the whole co_await
        // expression is done and so outlasts the write.
        co_await asio::async_write(child->input(), asio::buffer(std::string("quill\n")), asio::use_awaitable);
        // tr reads until end of file. Without this close it would keep running, and read_to_end
        // below would never return.
        child->input().close();
        auto output = co_await read_to_end(child->output());
        const int status = co_await child->wait();
        co_return std::pair{output, status};
    };
    const auto [output, status] = asio::co_spawn(runtime.executor(), task(), asio::use_future).get();
    EXPECT_EQ(output, "QUILL\n");
    // wait() yields the raw wait status, so the exit code has to be taken out with the macros.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Child, AnExitThatCameBeforeTheWaitIsNotMissed) {
    Runtime runtime(2, 2);
    auto child = Child::start(runtime.executor(), shell("exit 7"));
    ASSERT_TRUE(child) << child.error();
    // The child is a zombie (exited, not yet reaped) before anyone waits for it.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Reads the state letter two characters after the last ')', so "321 (sh) Z 1" gives 'Z'. An
    // unreadable stat gives '?', which keeps the loop below polling until its deadline.
    const auto state = [&] {
        std::ifstream stat("/proc/" + std::to_string(child->pid()) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        return close == std::string::npos ? '?' : line[close + 2];
    };
    while (state() != 'Z' && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    auto status = asio::co_spawn(runtime.executor(), child->wait(), asio::use_future);
    // The bounded wait turns a missed exit into a failure. A plain get() would hang the test
    // instead.
    ASSERT_EQ(status.wait_for(60s), std::future_status::ready);
    const int raw = status.get();
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 7);
}

TEST(Child, DroppingAChildThatWasNotWaitedForEndsItsTree) {
    Runtime runtime(1, 1);
    pid_t group = 0;
    {
        auto child = Child::start(runtime.executor(), shell("sleep 300 & sleep 300"));
        ASSERT_TRUE(child) << child.error();
        // Copied out because the child object is gone by the time the group is checked.
        group = child->pid();
    }
    EXPECT_TRUE(group_ends_within(group, 30s));
}

}  // namespace
}  // namespace quill::runtime
