// Usage read from a fake Codex home, tool info and sign-out against the fake `codex`,
// and the stored-picture read with its refusals.

#include "src/codex/codex_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/codex/codex_usage.h"
#include "tests/src/runners/runner_fixture.h"

namespace quill::codex {
namespace {

using ::testing::HasSubstr;
using testing::ScopedEnv;
using testing::TempDataRoot;
namespace stdfs = std::filesystem;

// Checks how usage figures, tool details, sign-out and stored pictures are read, using a
// throw-away Codex home and a fake tool. token_line() and window() build the log lines, and the
// fixture's log() writes them below the sessions folder with a chosen age, because the newest log
// is found by modification time. CODEX_HOME leads codex_usage() to that folder, so a test writes
// its logs first and asks afterwards. The picture tests need no tool and work on files below the
// data root.
std::string token_line(const std::string& timestamp, const nlohmann::json& limits) {
    return nlohmann::json{{"timestamp", timestamp},
                          {"type", "event_msg"},
                          {"payload", {{"type", "token_count"}, {"rate_limits", limits}}}}
               .dump() +
           "\n";
}

// The minutes are passed as JSON and not as an int, so that a test can also hand in 300.0 and have
// it stay a floating-point number in the log.
nlohmann::json window(double percent, nlohmann::json minutes = 300) {
    return {{"used_percent", percent}, {"window_minutes", minutes}, {"resets_at", 1767225600}};
}

class CodexToolTest : public testing::RunnerTest {
protected:
    // Writes a session log and gives it a modification time `age` seconds in the past.
    void log(const stdfs::path& relative, const std::string& text, int age) {
        const auto path = sessions_ / relative;
        TempDataRoot::write(path, text);
        // Set after writing, since writing would bring the time back to now. Files made within one
        // test would otherwise be too close in age to have a dependable order.
        stdfs::last_write_time(path, stdfs::file_time_type::clock::now() - std::chrono::seconds(age));
    }
    // Members are built in the order they are declared, and the next two read this one, so it has
    // to stay above them.
    stdfs::path home_dir_ = root_.root() / "codex-home";
    stdfs::path sessions_ = home_dir_ / "sessions";
    ScopedEnv home_{"CODEX_HOME", home_dir_.string()};
    ScopedEnv record_{"FAKE_CODEX_RECORD", record_file_.string()};
};

TEST_F(CodexToolTest, UsageTakesEachValueFromTheNewestLogThatHasIt) {
    // The newest log has credits and a secondary window only; an older one the primary.
    log("2026/12/17/new.jsonl",
        token_line("T-new", {{"secondary", window(40, 10080)}, {"credits", {{"balance", 12}, {"has_credits", "yes"}}}}),
        10);
    // The secondary window of 99 loses to the 40 already taken from the newer log. The primary
    // comes from this file's first line, yet asOf is the time of its last one, T-old. The line
    // that is not JSON is passed over without ending the read.
    log("2026/12/16/old.jsonl",
        token_line("T-old-first", {{"primary", window(7)}}) + "not json\n" +
            token_line("T-old", {{"secondary", window(99)}}),
        100);
    log("2026/12/15/oldest.jsonl", token_line("T-oldest", {{"primary", window(1)}}), 1000);
    // The youngest file of all, but its extension is in capitals, so its 55 percent must not
    // appear.
    log("2026/12/17/skip.JSONL", token_line("T-caps", {{"primary", window(55)}}), 1);

    const auto usage = codex_usage();
    // The credits in the log have the wrong types, a number for the balance and a text for the
    // flag. They come out as "0" and false and are not converted.
    EXPECT_EQ(nlohmann::json(usage), nlohmann::json::parse(R"({
        "asOf": "T-old",
        "primary": {"usedPercent": 7.0, "windowMinutes": 300, "resetsAt": 1767225600},
        "secondary": {"usedPercent": 40.0, "windowMinutes": 10080, "resetsAt": 1767225600},
        "credits": {"balance": "0", "hasCredits": false}
    })"));
}

TEST_F(CodexToolTest, UsageWindowFieldsAreReadStrictly) {
    // 300.0 is not an integer in JSON, so the minutes fall back to 0, while the rest of the window
    // is still used.
    const auto usage = parse_codex_usage(token_line("T", {{"primary", window(7, 300.0)}}));
    ASSERT_TRUE(usage.primary);
    EXPECT_EQ(usage.primary->used_percent, 7.0);
    EXPECT_EQ(usage.primary->window_minutes, 0);
}

TEST_F(CodexToolTest, UsageFollowsFolderLinksButALinkLoopEnds) {
    log("a/s.jsonl", token_line("T-a", {{"primary", window(20)}}), 5);
    stdfs::create_directories(root_.root() / "elsewhere");
    TempDataRoot::write(root_.root() / "elsewhere/linked.jsonl", token_line("T-l", {{"secondary", window(30)}}));
    stdfs::create_directory_symlink(root_.root() / "elsewhere", sessions_ / "linked");
    // This link leads back to the folder that contains it, so a walk that follows links without
    // remembering where it has been would not end.
    stdfs::create_directory_symlink(sessions_, sessions_ / "a" / "loop");

    const auto usage = codex_usage();
    ASSERT_TRUE(usage.primary);
    ASSERT_TRUE(usage.secondary);
    EXPECT_EQ(usage.secondary->used_percent, 30.0);
    // One log is reached directly and one through the link. The loop must not add the first a
    // second time.
    EXPECT_EQ(recent_jsonls(sessions_, 40).size(), 2u);
}

TEST_F(CodexToolTest, OnlyTheFortyNewestLogsAreRead) {
    // The ages run from 100 to 140 seconds, so 0.jsonl is the newest and 40.jsonl is the one left
    // out.
    for (int i = 0; i < 41; ++i) log("many/" + std::to_string(i) + ".jsonl", "{}\n", 100 + i);
    const auto newest = recent_jsonls(sessions_, 40);
    ASSERT_EQ(newest.size(), 40u);
    EXPECT_EQ(newest.front().filename(), "0.jsonl");
    EXPECT_EQ(newest.back().filename(), "39.jsonl");
    EXPECT_EQ(nlohmann::json(codex_usage())["primary"], nullptr);
}

TEST_F(CodexToolTest, InfoReportsThePrivateCopyAndItsVersion) {
    // Started in a folder below the data root: the version is asked in the data root itself.
    std::filesystem::create_directories(root_.root() / "elsewhere");
    std::filesystem::current_path(root_.root() / "elsewhere");
    const auto info = codex_info();
    std::filesystem::current_path(root_.root());
    // Without this check an empty record would let the loop below pass without comparing anything.
    ASSERT_FALSE(record(record_file_).empty());
    for (const auto& call : record(record_file_)) EXPECT_EQ(call["cwd"], root_.root().string());
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.path, (testing::fake_tools / "codex").string());
    EXPECT_EQ(info.version, "0.46.0");
    // The fake is a script named `codex` without a host beside it.
    EXPECT_EQ(info.host_present, false);

    installed_ = false;
    EXPECT_EQ(nlohmann::json(codex_info()),
              nlohmann::json::parse(R"({"present":false,"path":null,"version":null,"hostPresent":null})"));
}

TEST(CodexVersion, TheFirstWordWithThreeNumbersIsTheVersion) {
    EXPECT_EQ(version_word("codex-cli 0.46.0\n"), "0.46.0");
    EXPECT_EQ(version_word("codex-cli 1.2.3-alpha.4"), "1.2.3-alpha.4");
    // Two numbers are not enough, whereas a suffix after the third, as in 1.2.3-alpha.4, is kept
    // as part of the version.
    EXPECT_EQ(version_word("codex 1.2"), std::nullopt);
    EXPECT_EQ(version_word(""), std::nullopt);
}

TEST_F(CodexToolTest, SignOutAnswersNullWhateverTheExitStatus) {
    // The fake is told to fail, and sign-out must still report success after making exactly one
    // call.
    ScopedEnv mode("FAKE_CODEX_MODE", "fail");
    EXPECT_TRUE(codex_logout());
    ASSERT_EQ(record(record_file_).size(), 1u);
    EXPECT_EQ(record(record_file_)[0]["argv"], nlohmann::json({"logout"}));
}

TEST_F(CodexToolTest, AStoredPictureIsReadAsADataUrl) {
    TempDataRoot::write(root_.root() / ".quill/images/p1.JPG", "\xFF\xD8\xFFjpeg");
    TempDataRoot::write(root_.root() / ".quill/images/p2.gif", "GIF89a");
    // The ending is matched without regard to case. An ending that is not known as a picture type,
    // such as .gif here, is still read but labelled as plain bytes.
    EXPECT_EQ(read_image_data_url(".quill/images/p1.JPG"), "data:image/jpeg;base64,/9j/anBlZw==");
    EXPECT_EQ(read_image_data_url(".quill/images/p2.gif"), "data:application/octet-stream;base64,R0lGODlh");
}

TEST_F(CodexToolTest, PictureReadsOutsideTheRuleOrOfTheWrongKindAreRefused) {
    TempDataRoot::write(root_.root() / "codex/secret.png", "x");
    const auto big = root_.root() / ".quill/images/big.png";
    TempDataRoot::write(big, "");
    // One byte over the limit, made by stretching an empty file so that the test need not write 20
    // MiB.
    stdfs::resize_file(big, 20 * 1024 * 1024 + 1);
    // Opening a pipe for reading normally waits for a writer. None ever comes here, so the kind of
    // file has to be checked without such a wait.
    ASSERT_EQ(::mkfifo((root_.root() / ".quill/images/pipe.png").c_str(), 0600), 0);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "path must not be empty"},
        {"../etc/passwd", "path traversal rejected: ../etc/passwd"},
        {"/etc/passwd", "absolute path rejected: /etc/passwd"},
        {"codex/secret.png", "path outside .quill rejected: codex/secret.png"},
        {".quill/images/big.png", "read failed for .quill/images/big.png: larger than 20 MiB"},
        {".quill/images/pipe.png", "read failed for .quill/images/pipe.png: not a regular file"},
        {".quill/images/missing.png", "read failed for .quill/images/missing.png: "},
    };
    for (const auto& [path, error] : cases) {
        const auto result = read_image_data_url(path);
        ASSERT_FALSE(result) << path;
        // Compared as a part of the message, because the missing file's entry leaves out the
        // reason that follows the colon.
        EXPECT_THAT(result.error(), HasSubstr(error)) << path;
    }
}

}  // namespace
}  // namespace quill::codex
