/*
 * Holds the project's JSON reader against the nlohmann library, which serves as the reference.
 * Every text goes through the library, read_json and is_json: the last two must agree with each
 * other, and a value that is read must equal the library's down to its number kinds. The reader
 * may decline a text the library accepts, but it may never accept one the library refuses. Fixed
 * lists cover known corners, and randomly damaged copies of a realistic document look for others.
 */
#include "platform/text/json_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/damaged_text.h"

namespace quill::text {
namespace {

using Json = nlohmann::json;

// Equal as the library sees values, and of the same kinds all the way down: 1, 1u and 1.0
// compare equal in the library but answer differently.
bool same(const Json& a, const Json& b) {
    // Comparing types first keeps signed, unsigned and floating numbers apart before their values
    // are looked at.
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Both objects iterate in key order and have equal sizes, so walking them in step pairs
        // the members and cannot run past the second.
        for (auto it = a.begin(), other = b.begin(); it != a.end(); ++it, ++other) {
            if (it.key() != other.key() || !same(*it, *other)) return false;
        }
        return true;
    }
    // NaN is unequal to itself, so two NaN values are recognised by that and counted as the same.
    if (a.is_number_float()) return a.get<double>() == b.get<double>() || (a != a && b != b);
    return a == b;
}

// What the reader answers is what the library answers; where the library refuses, so does the reader.
void expect_agrees(const std::string& text, bool reader_must_read) {
    // The false argument turns off exceptions; a refused text comes back as a discarded value.
    const Json library = Json::parse(text, nullptr, false);
    const auto read = read_json(text);
    EXPECT_EQ(is_json(text), read.has_value()) << "the check and the reader differ on: " << text;
    if (library.is_discarded()) {
        EXPECT_FALSE(read.has_value()) << "took a text the library refuses: " << text;
        return;
    }
    if (reader_must_read) {
        EXPECT_TRUE(read.has_value()) << "left a plain text to the library: " << text;
    }
    // Applies even when the reader was free to decline: if it does answer, the value has to match.
    if (read) {
        EXPECT_TRUE(same(*read, library)) << text << "\n read " << read->dump() << "\n want " << library.dump();
    }
}

TEST(JsonReader, ReadsWhatTheLibraryReadsAndRefusesWhatItRefuses) {
    // Several numbers sit at type limits: 18446744073709551615 is the largest unsigned 64-bit
    // value, and one more has to become a floating number.
    const std::vector<std::string> read = {
        R"({"cmd":"quill_pool_save","args":{"poolJson":"{\"examId\":\"toeic-lr\",\"part\":5}"},"frameKey":"k"})",
        R"( [ 1 , -1 , 0 , -0 , 1.5 , -2.5e-3 , 1E2 , 1e+2 , 18446744073709551615 , 18446744073709551616 ] )",
        R"([9223372036854775807, -9223372036854775808, -9223372036854775809, 0.1, 5e-324, 1.7976931348623157e308])",
        R"({"a":1,"a":2,"b":{"c":[true,false,null,{}]},"":[]})",
        R"(["\"\\\/\b\f\n\r\t","\u0000\u001f\u00e9\u30c6\ud83d\ude00","質問 😀", "\u00E9"])",
        "\"\x7f\"",
        "{}",
        "[]",
        "0",
        "\"\"",
    };
    for (const auto& text : read) expect_agrees(text, true);

    // The escaped bytes include overlong, surrogate, out-of-range and cut-off UTF-8. The last two
    // texts give their length because a zero byte would otherwise end them early.
    const std::vector<std::string> refused = {
        "",
        " ",
        "[1,]",
        "{\"a\":1,}",
        "[01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[+1]",
        "[-]",
        "[NaN]",
        "[tru]",
        "[nul]",
        "{a:1}",
        "{\"a\" 1}",
        "[1 2]",
        "[1] [2]",
        "\"open",
        "\"a\tb\"",
        "\"a\nb\"",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\ud800\"",
        "\"\\ud800\\u0041\"",
        "\"\\udc00\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xe3\x83\"",
        "\"\xff\"",
        std::string("\"a\0b\"", 5),
        std::string("[1]\0", 4),
    };
    for (const auto& text : refused) expect_agrees(text, false);
}

TEST(JsonReader, TextsTheLibraryReadsButTheReaderLeavesToIt) {
    // Each is read by the library; the reader declines, and its callers ask the library.
    EXPECT_FALSE(read_json("\xef\xbb\xbf[1]").has_value());
    EXPECT_FALSE(read_json("[1e400]").has_value());
    EXPECT_FALSE(is_json("[1e400]"));
    // The limit is inclusive: json_max_depth nested arrays are read, and one more is declined by
    // both the check and the reader.
    EXPECT_FALSE(is_json(std::string(json_max_depth + 1, '[') + std::string(json_max_depth + 1, ']')));
    EXPECT_FALSE(read_json(std::string(json_max_depth + 1, '[') + std::string(json_max_depth + 1, ']')).has_value());
    EXPECT_TRUE(read_json(std::string(json_max_depth, '[') + std::string(json_max_depth, ']')).has_value());
}

// Texts one or two bytes away from valid ones find the corners a table misses.
TEST(JsonReader, AgreesWithTheLibraryOnDamagedTexts) {
    const std::string seed =
        R"({"examId":"toeic-lr","part":5,"questions":[{"id":"q1","stem":"The figures were ------- than expected.",)"
        R"("choices":[{"key":"A","text":"high"},{"key":"B","text":"higher"}],"answer":"B",)"
        R"("explanation":"than があるので比較級です。\n\"引用\" \\ \u00e9 \ud83d\ude00","difficulty":3,)"
        R"("skill":null,"score":-1.25e-2,"big":12345678901234567890,"flags":[true,false]}],"usedIds":["q1"]})";
    expect_agrees(seed, true);
    const std::string bytes = "\"\\{}[],:0123456789-+.eEtrufalsn \t\n\x01\x7f\xc3\xa9\xe3\x83\xff";
    // A fixed seed gives the same sequence on every run, so a failing text can be reproduced.
    std::mt19937 random(20261217);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = testing::damaged_text(seed, bytes, random);
        expect_agrees(text, false);
        // Stops at the first disagreement instead of reporting up to 20000 of them.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace quill::text
