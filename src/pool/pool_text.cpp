/*
 * Turns the JSON text of a pool into the values a save binds, without building a tree of the whole
 * pool. One walk over an object picks out the texts of the wanted members, and small typed helpers
 * then turn each text into a string, a whole number or a list. A member that is missing or of the
 * wrong type becomes nothing or a default; a question is refused as a whole only when it is no
 * object or has no string id.
 */
#include "src/pool/pool_text.h"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "src/pool/json_spans.h"

namespace quill::pool {

namespace {

using Json = nlohmann::json;

// The library's parser holds non-negative integers as unsigned and negative ones as signed, so
// both kinds are handled. 9223372036854775807 is accepted, 9223372036854775808 gives nothing
// instead of wrapping to a negative number, and 3.0 gives nothing because it is a float.
std::optional<std::int64_t> whole_number(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    return std::nullopt;
}

// The texts of the members with the given keys, in the order of the keys.
template <std::size_t count>
std::array<std::optional<std::string_view>, count> members_of(std::string_view object,
                                                              const std::array<std::string_view, count>& keys) {
    std::array<std::optional<std::string_view>, count> found;
    std::string scratch;
    std::string_view key_text;
    json_spans::Items members(object);
    while (const auto value = members.next(&key_text)) {
        const std::string_view key = json_spans::string_of(key_text, scratch);
        for (std::size_t i = 0; i < count; ++i) {
            // Overwriting an earlier match is what lets the last of two equal keys win.
            if (key == keys[i]) found[i] = *value;
        }
    }
    return found;
}

}  // namespace

PoolMembers pool_members(std::string_view pool) {
    const auto [exam_id, part, questions, used_ids, remove_ids] =
        members_of(pool, std::array<std::string_view, 5>{"examId", "part", "questions", "usedIds", "removeIds"});
    return {exam_id, part, questions, used_ids, remove_ids};
}

std::optional<std::string_view> text_member(std::optional<std::string_view> value, std::string& scratch) {
    if (!value || !json_spans::is_string(*value)) return std::nullopt;
    return json_spans::string_of(*value, scratch);
}

std::optional<std::int64_t> whole_member(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return whole_number(json_spans::value_of(*value));
}

std::vector<std::string> text_elements(std::optional<std::string_view> list) {
    std::vector<std::string> texts;
    if (!list || !json_spans::is_array(*list)) return texts;
    std::string scratch;
    json_spans::Items elements(*list);
    while (const auto element = elements.next()) {
        // Copied, because the next element may reuse the scratch string. Other types are skipped:
        // ["a", 1, "b"] gives a and b.
        if (json_spans::is_string(*element)) texts.emplace_back(json_spans::string_of(*element, scratch));
    }
    return texts;
}

std::optional<QuestionRow> QuestionReader::read(std::string_view question) {
    if (!json_spans::is_object(question)) return std::nullopt;
    const auto [id, stem, choices, answer, explanation, difficulty, skill] = members_of(
        question,
        std::array<std::string_view, 7>{"id", "stem", "choices", "answer", "explanation", "difficulty", "skill"});
    const auto id_text = text_member(id, id_);
    if (!id_text) return std::nullopt;
    // These texts are all in use at once, so each has a scratch string of its own. Absent choices
    // become the JSON text null, not an SQL NULL, which the column would refuse.
    return QuestionRow{
        .id = *id_text,
        .stem = text_member(stem, stem_).value_or(""),
        .choices = choices ? json_spans::compact_of(*choices, choices_) : "null",
        .answer = text_member(answer, answer_).value_or(""),
        .explanation = text_member(explanation, explanation_),
        .difficulty = whole_member(difficulty),
        .skill = text_member(skill, skill_),
    };
}

}  // namespace quill::pool
