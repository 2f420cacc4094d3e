// The walk over a well-formed text against the JSON library: the values it finds, the compact
// text it keeps or writes, on plain texts and on every spelling the library also reads.

#include "src/pool/json_spans.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/json_reader.h"
#include "tests/damaged_text.h"

namespace quill::pool::json_spans {
namespace {

using Json = nlohmann::json;

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The value rebuilt from the walk alone: members and elements by Items, keys and strings by
// string_of, a key given twice keeping its last value.
Json rebuilt(std::string_view value) {
    std::string scratch;
    if (is_object(value)) {
        Json object = Json::object();
        Items members(value);
        std::string_view key;
        while (const auto member = members.next(&key)) object[std::string(string_of(key, scratch))] = rebuilt(*member);
        return object;
    }
    if (is_array(value)) {
        Json array = Json::array();
        Items elements(value);
        while (const auto element = elements.next()) array.push_back(rebuilt(*element));
        return array;
    }
    if (is_string(value)) return std::string(string_of(value, scratch));
    return value_of(value);
}

void expect_walks_as_the_library_reads(const std::string& text) {
    const Json library = Json::parse(text);
    std::size_t at = 0;
    const std::string_view value = next_value(text, at);
    EXPECT_EQ(text.find_first_not_of(" \t\n\r", at), std::string::npos) << text;
    // Dumps compare kinds too: 1, 1u and 1.0 are equal values but written differently.
    EXPECT_EQ(compact(rebuilt(value)), compact(library)) << text;
    std::string scratch;
    EXPECT_EQ(compact_of(value, scratch), compact(library)) << text;
}

TEST(PoolJsonSpans, WalksAndWritesEveryValueAsTheLibraryDoes) {
    const std::vector<std::string> texts = {
        R"({"answer":"B","choices":[{"key":"A","text":"high"},{"key":"B","text":"higher"}],"id":"q1"})",
        R"( { "b" : 1 , "a" : [ 1 , 2 ] } )",
        R"({"a":1,"a":{"z":2,"y":3},"":null,"A":true,"a\u0062":false,"\u0061b":"last"})",
        R"({"key":"\u0041","text":"a\/b \" \\ \b\f\n\r\t \u001f \u00e9 \ud83d\ude00 質問"})",
        R"([0,-0,-1,1.0,1.50,-2.5e-3,1E2,123456789012345678,1234567890123456789,-9223372036854775808,)"
        R"(18446744073709551615,18446744073709551616,5e-324])",
        R"(["\u0000","\u001F","\u007f","\u0080"])",
        R"({"é":1,"e":2,"z":3,"~":4,"Z":5})",
        R"({"b":1,"a":2})",
        R"({"a":1,"a":1})",
        R"([[],{},[[]],{"a":{}},""])",
        "\"text\"",
        "-12",
        "true",
        std::string(text::json_max_depth, '[') + std::string(text::json_max_depth, ']'),
    };
    for (const auto& text : texts) expect_walks_as_the_library_reads(text);
}

// Texts one or two bytes away from a question find the spellings a table misses.
TEST(PoolJsonSpans, AgreesWithTheLibraryOnEveryMutationItReads) {
    const std::string seed =
        R"({"id":"q1","stem":"The figures were ------- than expected.","choices":[{"key":"A","text":"high"},)"
        R"({"key":"B","text":"higher"}],"answer":"B","explanation":"比較級です。\n\"引用\" \\ \u00e9","difficulty":3,)"
        R"("skill":null,"score":-1.25e-2,"flags":[true,false]})";
    const std::string bytes = "\"\\{}[],:0123456789-.eEtrufalsn \t\nabAB\xc3\xa9";
    std::mt19937 random(20261217);
    int walked = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = testing::damaged_text(seed, bytes, random);
        if (!text::is_json(text)) continue;
        ++walked;
        expect_walks_as_the_library_reads(text);
        if (HasFailure()) return;
    }
    EXPECT_GT(walked, 1000);
}

}  // namespace
}  // namespace quill::pool::json_spans
