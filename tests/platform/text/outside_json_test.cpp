/*
 * Feeds hand-built JSON texts to the plain and the ordered parser and checks which are taken,
 * which refused and with what error text. The nesting limit is the main subject: it is tried at
 * its edge, far beyond it, and with brackets hidden inside strings.
 */
#include "platform/text/outside_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quill::text {
namespace {

std::string nested(std::size_t depth, std::string_view inner = "1") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(OutsideJson, TakesNestingUpToTheLimitAndRefusesOneLevelMore) {
    ASSERT_TRUE(parse_outside_json(nested(json_max_depth)).has_value());
    ASSERT_TRUE(parse_outside_ordered_json(nested(json_max_depth)).has_value());
    EXPECT_EQ(parse_outside_json(nested(json_max_depth + 1)).error(), "JSON text nests deeper than 256 levels");
    EXPECT_FALSE(parse_outside_ordered_json(nested(json_max_depth + 1)).has_value());
}

// Texts the fast reader leaves to the library are held to the same limit: a byte order mark
// in front, or a number beyond a double, would otherwise let any nesting through.
TEST(OutsideJson, HoldsTextsLeftToTheLibraryToTheLimit) {
    const std::string deep = nested(100'000);
    // A byte order mark, an overflowing number and neither of them, all at 100,000 levels.
    for (const std::string& text : {"\xEF\xBB\xBF" + deep, nested(100'000, "1e999"), deep}) {
        EXPECT_FALSE(parse_outside_json(text).has_value());
        EXPECT_TRUE(outside_json_or_discarded(text).is_discarded());
    }
    // The mark alone is no reason to refuse, so the refusals above come from the depth.
    EXPECT_EQ(parse_outside_json("\xEF\xBB\xBF{\"a\":[1]}").value(), nlohmann::json::parse(R"({"a":[1]})"));
}

TEST(OutsideJson, CountsBracketsOnlyOutsideStrings) {
    // The escaped quote must not end the string, or the 1000 braces after it would count as
    // nesting. The value holds 1000 + 1 + 1000 = 2001 characters.
    const std::string quoted = "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"";
    EXPECT_EQ(parse_outside_json(quoted).value().get<std::string>().size(), 2001U);
    // Depth reaches 3 here. If the quoted bracket closed a level, it would stop at 2 and pass.
    EXPECT_TRUE(nested_deeper_than("[[\"]\"[", 2));
}

TEST(OutsideJson, RefusesANulAndWordsLibraryFailures) {
    // The explicit length 4 keeps the NUL and the brace after it; a plain literal would end as a
    // valid "{}".
    EXPECT_EQ(parse_outside_json(std::string("{}\0{", 4)).error(), "JSON text holds a NUL byte");
    EXPECT_TRUE(parse_outside_json("{\"a\":").error().starts_with("[json.exception.parse_error"));
    EXPECT_EQ(parse_outside_ordered_json(R"({"b":1,"a":2})").value().begin().key(), "b");
}

}  // namespace
}  // namespace quill::text
