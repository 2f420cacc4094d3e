/*
 * Builds crash log lines and checks their exact text, or parses them back to compare the message,
 * covering missing values, escaping, broken UTF-8 and the length limit.
 */
#include "src/crash/crash_line.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quill::crash {
namespace {

TEST(CrashLine, IsCompactJsonWithItsKeysInOrder) {
    // The last second of a leap day; one second more would be 1 March.
    EXPECT_EQ(CrashLine(std::nullopt, "boom", 1709251199).text(),
              "{\"location\":null,\"message\":\"boom\",\"ts\":\"2024-02-29T23:59:59Z\"}\n");
    EXPECT_EQ(CrashLine(SourcePlace{"src/run.cpp", 42}, "boom", std::nullopt).text(),
              "{\"location\":\"src/run.cpp:42\",\"message\":\"boom\",\"ts\":null}\n");
}

TEST(CrashLine, EscapesWhatJsonNeedsAndKeepsTheRestAsUtf8) {
    // The lone \xff is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD.
    const std::string message = "a\"b\\c\nd\t\x01 学習 \xff end";
    const auto line = nlohmann::json::parse(CrashLine(std::nullopt, message, 0).text());
    EXPECT_EQ(line["message"], "a\"b\\c\nd\t\x01 学習 \xEF\xBF\xBD end");
}

TEST(CrashLine, CutsTheMessageAfter500CharactersNeverInsideOne) {
    std::string message;
    // One-byte and two-byte characters alternate, so 500 characters take 750 bytes and a cut
    // counted in bytes would show.
    for (int i = 0; i < 600; ++i) message += i % 2 ? "é" : "x";
    const auto line = nlohmann::json::parse(CrashLine(std::nullopt, message, 0).text());
    std::string expected;
    for (int i = 0; i < 500; ++i) expected += i % 2 ? "é" : "x";
    EXPECT_EQ(line["message"], expected);

    const std::string escapes(600, '\x1f');  // the widest form every character can take
    EXPECT_EQ(nlohmann::json::parse(CrashLine(std::nullopt, escapes, 0).text())["message"], std::string(500, '\x1f'));
}

}  // namespace
}  // namespace quill::crash
