/*
 * Checks how a picture made by a Codex run is found again, either as a file saved under the Codex
 * home or inside a session log. The file tests build a small home in the temporary folder and date
 * each file around one fixed moment, because age decides which files may belong to the run. The
 * log tests need no files: they pass JSON lines as text and compare the decoded bytes. Throughout,
 * a picture or log that can't be tied to the run must give nothing, never a guess.
 */
#include "tollan/core/codex_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/digest/base64.h"
#include "tests/scoped_env.h"

namespace quill::tollan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::ScopedEnv;

// A PNG-signed blob large enough that its Base64 text counts as a picture.
std::string picture(char fill) {
    std::string bytes("\x89PNG\r\n\x1A\n", 8);
    // Signature and filler make 908 bytes, which become 1212 Base64 characters. The fill character
    // tells one picture from another.
    bytes.append(900, fill);
    return bytes;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string base64(const std::string& bytes) { return digest::base64_encode(std::string_view(bytes)); }

class CodexHome : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the path, so the tests of this fixture don't share a
        // folder.
        root_ = fs::temp_directory_path() /
                ("codex-home-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left.
        fs::remove_all(root_);
        fs::create_directories(root_ / "sessions" / "2026" / "12" / "17");
        fs::create_directories(root_ / "generated_images");
        // Ages are counted from this one moment and not from the time of each write, so a slow
        // test gives the same result.
        moment_ = fs::file_time_type::clock::now();
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes a file and dates it `age` before the run's moment (negative: after it).
    fs::path write(const fs::path& relative, const std::string& content, fs::file_time_type::duration age) {
        const auto path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        // Has to follow the write, which would set the time to now. An age of 1500ms dates the
        // file 1.5 seconds before the moment, and -1s dates it one second after.
        fs::last_write_time(path, moment_ - age);
        return path;
    }

    fs::path sessions() const { return root_ / "sessions"; }

    fs::path root_;
    fs::file_time_type moment_;
};

// The order is CODEX_HOME as it stands, then .codex under HOME, then .codex under USERPROFILE,
// then a relative .codex. Each step blanks the variable before it, which shows that an empty value
// counts as unset.
TEST(CodexHomeFolder, ComesFromTheEnvironment) {
    {
        ScopedEnv codex("CODEX_HOME", "/tmp/elsewhere");
        EXPECT_EQ(codex_home(), fs::path("/tmp/elsewhere"));
    }
    ScopedEnv codex("CODEX_HOME", "");
    {
        ScopedEnv home("HOME", "/home/learner");
        EXPECT_EQ(codex_home(), fs::path("/home/learner/.codex"));
    }
    ScopedEnv home("HOME", "");
    {
        ScopedEnv profile("USERPROFILE", "/profile");
        EXPECT_EQ(codex_home(), fs::path("/profile/.codex"));
    }
    ScopedEnv profile("USERPROFILE", std::nullopt);
    EXPECT_EQ(codex_home(), fs::path(".codex"));
}

// A log may be somewhat older than the moment: 1.5 seconds is accepted, 3 seconds is not. The
// extension is matched with its case, so .JSONL is left out.
TEST_F(CodexHome, SessionFilesAreRecentJsonlLogsAtAnyDepth) {
    write("sessions/2026/12/17/recent.jsonl", "{}", 1500ms);
    write("sessions/deep/er/still.jsonl", "{}", -1s);
    write("sessions/2026/12/17/old.jsonl", "{}", 3s);
    write("sessions/2026/12/17/capital.JSONL", "{}", 0s);
    write("sessions/2026/12/17/note.json", "{}", 0s);

    std::vector<std::pair<fs::path, FileTime>> found;
    session_files(sessions(), moment_, found);
    // A set, because the order in which a folder is listed is not fixed.
    std::set<std::string> names;
    for (const auto& [path, time] : found) names.insert(path.filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"recent.jsonl", "still.jsonl"}));

    // Emptied first, so that the check shows an absent folder adds nothing and raises no error.
    found.clear();
    session_files(root_ / "absent", moment_, found);
    EXPECT_TRUE(found.empty());
}

// The learner's own Codex use (or a chat turn) writes a newer log while the picture run
// is going: only the run's thread id or its marker may pick its log.
TEST_F(CodexHome, OwnSessionIsFoundByThreadOrMarkerNeverByRecency) {
    const auto own = write("sessions/2026/12/17/rollout-thread-own.jsonl", "{\"text\":\"run-marker-42\"}\n", 1s);
    // Dated two seconds after the run's own log, so a search by recency would pick this one.
    write("sessions/2026/12/17/rollout-thread-foreign.jsonl", "{\"text\":\"learner's question\"}\n", -1s);

    EXPECT_EQ(find_own_session(sessions(), "thread-own", "", moment_), own);
    // The thread id is matched against the file name and wins even when the marker is not in the
    // file.
    EXPECT_EQ(find_own_session(sessions(), "thread-own", "no such marker", moment_), own);
    EXPECT_EQ(find_own_session(sessions(), std::nullopt, "run-marker-42", moment_), own);
    // A thread id that names no file still lets the marker decide.
    EXPECT_EQ(find_own_session(sessions(), "thread-unknown", "run-marker-42", moment_), own);

    EXPECT_EQ(find_own_session(sessions(), std::nullopt, "", moment_), std::nullopt);
    // An empty id has to count as no id, since every file name contains the empty string.
    EXPECT_EQ(find_own_session(sessions(), "", "", moment_), std::nullopt);
    EXPECT_EQ(find_own_session(sessions(), "thread-unknown", "", moment_), std::nullopt);
    EXPECT_EQ(find_own_session(sessions(), std::nullopt, "other-marker", moment_), std::nullopt);
    EXPECT_EQ(find_own_session(root_ / "absent", "thread-own", "run-marker-42", moment_), std::nullopt);
}

TEST_F(CodexHome, MarkerSearchPrefersTheNewestMatchAndSkipsInvalidText) {
    write("sessions/a/older.jsonl", "marker-7 first\n", 1500ms);
    const auto newer = write("sessions/b/newer.jsonl", "marker-7 second\n", 500ms);
    // The newest file and it holds the marker, but these bytes are not valid UTF-8, so it is
    // passed over and the one from 500ms before the moment wins.
    write("sessions/c/newest.jsonl", std::string("marker-7 \xFF\xFE bad bytes\n"), 0s);
    write("sessions/c/stale.jsonl", "marker-7 before the run\n", 5s);
    EXPECT_EQ(find_own_session(sessions(), std::nullopt, "marker-7", moment_), newer);
}

// Only older.png qualifies. The others fail for one reason each: no picture content, too old,
// another thread's folder, or a directory with a picture's name.
TEST_F(CodexHome, SavedImageIsTheNewestPictureOfTheThread) {
    write("generated_images/thread-1/older.png", picture('a'), 1s);
    write("generated_images/thread-1/newer.txt", "not a picture", 0s);
    write("generated_images/thread-1/stale.png", picture('s'), 10s);
    write("generated_images/thread-2/foreign.png", picture('f'), -1s);
    fs::create_directories(root_ / "generated_images/thread-1/folder.png");

    EXPECT_EQ(saved_image(root_ / "generated_images", "thread-1", moment_), bytes_of(picture('a')));
    EXPECT_EQ(saved_image(root_ / "generated_images", "thread-3", moment_), std::nullopt);

    // Puts a valid, recent picture behind a refused name, so an empty answer can only come from
    // the name itself. The same holds for the "../" path, which would otherwise lead back to
    // thread-1.
    write("generated_images/x.y/p.png", picture('d'), 0s);
    for (const char* bad : {"", "x.y", "../generated_images/thread-1", "a/b", "a\\b"}) {
        EXPECT_EQ(saved_image(root_ / "generated_images", bad, moment_), std::nullopt) << bad;
    }
}

TEST_F(CodexHome, SavedImageSignatures) {
    struct Case {
        std::string content;
        bool picture;
    };
    // The content decides, as the files have no extension. PNG needs its full 8 bytes, the 3 JPEG
    // bytes are enough, and WebP needs something after its 12-byte header. The lengths are given
    // because a literal with zero bytes would otherwise end at the first one.
    const Case cases[] = {
        {std::string("\x89PNG\r\n\x1A\n", 8), true},
        {std::string("\x89PNG\r\n\x1A", 7), false},
        {"\xFF\xD8\xFF", true},
        {std::string("RIFF\0\0\0\0WEBPx", 13), true},
        {std::string("RIFF\0\0\0\0WEBP", 12), false},
        {"GIF89a........", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A folder for each row, so a picture from an earlier row can't answer for a later one.
        const std::string thread = "t" + std::to_string(n++);
        write("generated_images/" + thread + "/file", c.content, 0s);
        EXPECT_EQ(saved_image(root_ / "generated_images", thread, moment_).has_value(), c.picture) << thread;
    }
}

TEST(CodexLog, LastImageTakesTheLatestPictureFromAnyRecordForm) {
    const std::string first = picture('1');
    const std::string second = picture('2');
    const std::string third = picture('3');
    // Mixes usable and unusable records: a line that isn't JSON, a whole picture, a picture cut to
    // 999 characters, and an announced call whose output holds a good picture followed by a broken
    // one. The broken entry must not displace the good one before it.
    const std::string log =
        "not json\n"
        "{\"payload\":{\"type\":\"image_generation_call\",\"result\":\"" +
        base64(first) +
        "\"}}\r\n"
        "{\"payload\":{\"type\":\"image_generation_end\",\"result\":\"" +
        base64(picture('x')).substr(0, 999) +
        "\"}}\n"
        "{\"payload\":{\"type\":\"function_call\",\"name\":\"imagegen\",\"call_id\":\"c1\"}}\n"
        "{\"payload\":{\"type\":\"function_call_output\",\"call_id\":\"c1\",\"output\":["
        "{\"type\":\"input_image\",\"image_url\":\"data:image/png;base64," +
        base64(second) +
        "\"},"
        "{\"type\":\"input_image\",\"image_url\":\"broken\"}]}}\n";
    EXPECT_EQ(last_image(log), bytes_of(second));

    // A completed item at the end of the log comes later than the rest, so its picture replaces
    // the second one.
    const std::string with_item =
        log +
        "{\"payload\":{\"type\":\"item_completed\",\"item\":{\"type\":\"Extension\",\"kind\":\"image_gen.generation\","
        "\"status\":\"completed\",\"result\":\"" +
        base64(third) + "\"}}}\n";
    EXPECT_EQ(last_image(with_item), bytes_of(third));
}

// An output counts only when an earlier call with the same call_id was for image generation. The
// same output is tried with no call, with a shell call and with an image call, and only the last
// gives the picture.
TEST(CodexLog, OutputsOfUnannouncedCallsAreIgnored) {
    const std::string output =
        "{\"payload\":{\"type\":\"custom_tool_call_output\",\"call_id\":\"c9\",\"output\":["
        "{\"type\":\"input_image\",\"image_url\":\"" +
        base64(picture('9')) + "\"}]}}\n";
    EXPECT_EQ(last_image(output), std::nullopt);
    const std::string other_call =
        "{\"payload\":{\"type\":\"custom_tool_call\",\"input\":\"shell ls\",\"call_id\":\"c9\"}}\n";
    EXPECT_EQ(last_image(other_call + output), std::nullopt);
    const std::string announced =
        "{\"payload\":{\"type\":\"custom_tool_call\",\"input\":\"image_gen__make\",\"call_id\":\"c9\"}}\n";
    EXPECT_EQ(last_image(announced + output), bytes_of(picture('9')));
    // The item carries a whole picture, but its status is running, so it is not taken.
    const std::string pending =
        "{\"payload\":{\"type\":\"item_completed\",\"item\":{\"type\":\"Extension\","
        "\"kind\":\"image_gen.generation\",\"status\":\"running\",\"result\":\"" +
        base64(picture('r')) + "\"}}}\n";
    EXPECT_EQ(last_image(pending), std::nullopt);
}

TEST(CodexLog, DecodeImage) {
    const std::string bytes = picture('d');
    EXPECT_EQ(decode_image(base64(bytes)), bytes_of(bytes));
    EXPECT_EQ(decode_image("data:image/png;base64," + base64(bytes)), bytes_of(bytes));
    EXPECT_EQ(decode_image("  " + base64(bytes) + "\n"), bytes_of(bytes));
    EXPECT_EQ(decode_image(std::string(996, 'A') + "AAB="), std::nullopt);  // stray bits after the last byte
    // The 1000 kept characters and the 4 added ones still make whole groups of four, so it is the
    // characters and not the length that are refused.
    EXPECT_EQ(decode_image(base64(bytes).substr(0, 1000) + "!!!!"), std::nullopt);
    // 600 bytes give exactly 800 characters of well-formed Base64, but they are shorter than the
    // accepted inputs above and carry no picture signature.
    EXPECT_EQ(decode_image(base64(std::string(600, 'x')).substr(0, 800)), std::nullopt);
}

}  // namespace
}  // namespace quill::tollan
