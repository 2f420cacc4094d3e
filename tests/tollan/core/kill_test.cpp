/*
 * Kills a helper process that installs both tools at random moments and checks that any version
 * which then counts as installed is complete. An undisturbed run into a second store supplies the
 * expected files, and each surviving copy is compared with it by path, bytes and mode. A last run
 * without a kill must turn the remains into complete copies.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"
#include "tests/tollan/release_server.h"
#include "tollan/core/tollan.h"

namespace quill::tollan {
namespace {

namespace fs = std::filesystem;
using testing::ReleaseServer;
using testing::TempFolder;

// Starts the helper on a store, optionally kills it after a delay, and returns the raw wait
// status: 0 means a normal exit with code 0. It returns -1 when the helper could not be started.
int run_helper(const fs::path& store, const ReleaseServer& server,
               std::optional<std::chrono::milliseconds> kill_after) {
    // Named strings, because argv keeps only pointers into them until the spawn.
    const std::string store_text = store.string(), base = server.base(), ca = server.ca().string();
    const char* argv[] = {QUILL_INSTALL_HELPER, store_text.c_str(), base.c_str(), ca.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, QUILL_INSTALL_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    // A helper that finished before the delay is up stays a zombie until the waitpid below, so its
    // pid cannot have passed to another process when the signal is sent.
    if (kill_after) {
        std::this_thread::sleep_for(*kill_after);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // A signal can interrupt the wait; only then is it repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// Every file below `folder` with its bytes and mode, the completion stamp included.
std::map<std::string, std::pair<std::string, unsigned>> contents(const fs::path& folder) {
    // Keys are relative to folder, so copies in different stores compare equal when their files
    // do.
    std::map<std::string, std::pair<std::string, unsigned>> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found[fs::relative(entry.path(), folder).string()] = {testing::read_file(entry.path()),
                                                                  testing::mode_of(entry.path())};
        }
    }
    return found;
}

TEST(InstallKill, AnInstallKilledAtAnyMomentNeverLeavesAnIncompleteVersionThatCounts) {
    ReleaseServer server;
    TempFolder reference;
    ASSERT_EQ(run_helper(reference.path(), server, std::nullopt), 0);
    const std::pair<const char*, const char*> tools[] = {{"claude-code", "2.1.3"}, {"codex", "0.46.0"}};

    TempFolder store;
    std::mt19937 random(std::random_device{}());
    // Milliseconds, both ends included; 0 kills the helper right after its start.
    std::uniform_int_distribution<int> moment(0, 900);
    int completed_copies = 0;
    for (int round = 0; round < 25; ++round) {
        run_helper(store.path(), server, std::chrono::milliseconds(moment(random)));
        for (const auto& [folder, version] : tools) {
            const fs::path tool_folder = store / folder;
            const auto newest = newest_installed(tool_folder, std::string(folder) == "codex" ? "bin/codex" : "claude");
            // Having no counted version after a kill is a valid outcome. Only one that counts and
            // is incomplete would be an error.
            if (!newest) continue;
            ++completed_copies;
            EXPECT_EQ(newest->version, version);
            EXPECT_EQ(contents(tool_folder / newest->version), contents(reference / folder / version))
                << "round " << round;
        }
        // Each round starts from what the kill left; half the rounds start from nothing.
        if (round % 2 == 1) {
            fs::remove_all(store.path());
            fs::create_directories(store.path());
        }
    }
    // Whatever was left behind, a full install afterwards gives complete copies.
    ASSERT_EQ(run_helper(store.path(), server, std::nullopt), 0);
    for (const auto& [folder, version] : tools) {
        EXPECT_EQ(contents(store / folder / version), contents(reference / folder / version));
    }
    // The number depends on timing and is not asserted; it tells how many comparisons the rounds
    // really made.
    std::cout << completed_copies << " copies counted as installed across the kills\n";
}

}  // namespace
}  // namespace quill::tollan
