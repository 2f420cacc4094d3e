#pragma once
// A pool's text as a save reads it: the pool's members, then each question as its row, all as
// views of the text. A key given twice counts with its last value, as the JSON library reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::pool {

// The texts of the pool object's members that a save reads.
struct PoolMembers {
    std::optional<std::string_view> exam_id;
    std::optional<std::string_view> part;
    std::optional<std::string_view> questions;
    std::optional<std::string_view> used_ids;
    std::optional<std::string_view> remove_ids;
};

PoolMembers pool_members(std::string_view pool);

// The text of a member when it is a string, as a view of the pool's text or of `scratch`.
std::optional<std::string_view> text_member(std::optional<std::string_view> value, std::string& scratch);

// A member's value when it is a whole number that fits a signed 64-bit integer.
std::optional<std::int64_t> whole_member(std::optional<std::string_view> value);

// The strings among the elements of a list such as `usedIds`; nothing when it is no array.
std::vector<std::string> text_elements(std::optional<std::string_view> list);

// One question as its row stores it, read from the question's text. The texts view that text
// or the reader's scratch space, so they hold until the next question is read.
struct QuestionRow {
    std::string_view id;
    std::string_view stem;
    std::string_view choices;
    std::string_view answer;
    std::optional<std::string_view> explanation;
    std::optional<std::int64_t> difficulty;
    std::optional<std::string_view> skill;
};

class QuestionReader {
public:
    // The row of a question's text, or nothing when it is no object with a string id.
    std::optional<QuestionRow> read(std::string_view question);

private:
    std::string id_, stem_, choices_, answer_, explanation_, skill_;
};

}  // namespace quill::pool
