#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "../files/temp_data_root.h"

namespace quill::crash {
namespace {

namespace fs = std::filesystem;
using testing::TempDataRoot;

struct Death {
    int signal = 0;  // 0 when the helper did not die by a signal
    int exit_status = 0;
    std::string standard_error;
};

// Runs the crash helper in `folder`, with the sanitizers (in a sanitizer build) leaving
// the fatal signals alone, so that the helper dies exactly as a shipped build would.
Death run_helper(const fs::path& folder, std::vector<std::string> arguments) {
    const fs::path error_file = folder / "stderr.txt";
    const pid_t child = ::fork();
    if (child == 0) {
        ::chdir(folder.c_str());
        const int error_fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(error_fd, STDERR_FILENO);
        ::setenv("ASAN_OPTIONS",
                 "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0:"
                 "detect_stack_use_after_return=0",
                 1);
        arguments.insert(arguments.begin(), QUILL_CRASH_HELPER);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(QUILL_CRASH_HELPER, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Death death{WIFSIGNALED(status) ? WTERMSIG(status) : 0, WIFEXITED(status) ? WEXITSTATUS(status) : 0,
                TempDataRoot::read(error_file)};
    fs::remove(error_file);
    return death;
}

std::vector<std::string> crash_lines(const fs::path& root) {
    std::istringstream log(TempDataRoot::read(root / ".quill/telemetry/crash.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

std::string record_with(const std::string& message, const std::string& location = "null") {
    return R"(\{"location":)" + location + R"(,"message":")" + message +
           R"(","ts":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\})";
}

TEST(CrashRecorder, RecordsOneLineAndStillDiesByTheSignal) {
    const struct {
        std::string how;
        int signal;
        std::string message;
        std::string report;  // what the handler kept from before still prints
    } cases[] = {
        {"abort", SIGABRT, R"(fatal signal SIGABRT \(aborted\))", ""},
        {"segfault", SIGSEGV, R"(fatal signal SIGSEGV \(invalid memory access\))", ""},
        {"throw-text", SIGABRT, "pool 7 is broken",
         "terminate called after throwing an instance of 'std::runtime_error'"},
        {"throw-number", SIGABRT, "panic", "terminate called after throwing an instance of 'int'"},
    };
    for (const auto& c : cases) {
        TempDataRoot data_root;
        const Death death = run_helper(data_root.root(), {c.how});
        EXPECT_EQ(death.signal, c.signal) << c.how;
        EXPECT_NE(death.standard_error.find(c.report), std::string::npos) << c.how << ": " << death.standard_error;
        const auto lines = crash_lines(data_root.root());
        ASSERT_EQ(lines.size(), 1u) << c.how;
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(record_with(c.message)))) << lines[0];
        // The log is the learner's alone, as everything in the data root.
        EXPECT_EQ(fs::status(data_root.root() / ".quill/telemetry/crash.jsonl").permissions(),
                  static_cast<fs::perms>(0600));
        EXPECT_EQ(fs::status(data_root.root() / ".quill/telemetry").permissions(), static_cast<fs::perms>(0700));
    }
}

// A stack overflow leaves no stack for a handler but the thread's own signal stack: on
// the main thread, on the runtime's threads, and with a later handler (standing for the
// web engine's, with and without a signal stack of its own, passing the signal back to
// the recorder) that the recorder has taken the signal back from.
TEST(CrashRecorder, RecordsAStackOverflowOnEveryThreadOnceAndTheProcessEnds) {
    for (const std::string how : {"overflow", "overflow-on-worker", "overflow-on-blocking-pool", "engine-then-overflow",
                                  "engine-on-its-stack-then-overflow"}) {
        TempDataRoot data_root;
        const Death death = run_helper(data_root.root(), {how});
        EXPECT_EQ(death.signal, SIGSEGV) << how << ": " << death.standard_error;
        const auto lines = crash_lines(data_root.root());
        ASSERT_EQ(lines.size(), 1u) << how;
        EXPECT_TRUE(
            std::regex_match(lines[0], std::regex(record_with(R"(fatal signal SIGSEGV \(invalid memory access\))"))))
            << lines[0];
    }
}

TEST(CrashRecorder, AppendsToTheLogOfEarlierCrashes) {
    TempDataRoot data_root;
    run_helper(data_root.root(), {"throw-text"});
    run_helper(data_root.root(), {"abort"});
    const auto lines = crash_lines(data_root.root());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(record_with("pool 7 is broken"))));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(record_with(R"(fatal signal SIGABRT \(aborted\))"))));
}

TEST(CrashRecorder, RecordsAReportedFatalErrorWithItsPlace) {
    TempDataRoot data_root;
    EXPECT_EQ(run_helper(data_root.root(), {"fatal-error"}).exit_status, 101);
    const auto lines = crash_lines(data_root.root());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(record_with("unable to create thread with 8MiB stack",
                                                                  R"("[^"]*crash_helper\.cpp:\d+")"))))
        << lines[0];
}

TEST(CrashRecorder, WithoutADataRootRecordsNothingAndStillDies) {
    TempDataRoot scratch;
    const fs::path no_project = scratch.root() / "no-project";
    fs::create_directories(no_project);
    fs::remove(scratch.root() / "package.json");
    for (fs::path folder = no_project; folder != folder.parent_path(); folder = folder.parent_path()) {
        ASSERT_FALSE(fs::exists(folder.parent_path() / "package.json")) << folder.parent_path();
    }
    EXPECT_EQ(run_helper(no_project, {"abort"}).signal, SIGABRT);
    EXPECT_FALSE(fs::exists(no_project / ".quill"));
}

TEST(CrashRecorder, WritesUnderTheDataRootFoundWhenRefreshed) {
    TempDataRoot before;
    TempDataRoot after;
    EXPECT_EQ(run_helper(before.root(), {"move-then-abort", after.root().string()}).signal, SIGABRT);
    EXPECT_FALSE(fs::exists(before.root() / ".quill"));
    EXPECT_EQ(crash_lines(after.root()).size(), 1u);
}

}  // namespace
}  // namespace quill::crash
