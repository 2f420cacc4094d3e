#pragma once
// The one way to read JSON that comes from outside the process: texts the page passes inside
// its arguments, answers from web services, the AI tools' output and the files they or a
// learner may have written. The text is refused when it nests deeper than json_max_depth, so
// no value taken in can overflow a stack when it is written out, compared or freed.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/text/json_reader.h"

namespace quill::text {

// The value of the whole text, or why it is refused: the parser's own words for a text that
// is not JSON, or the nesting limit.
std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text);

// The value, or a discarded value when the text is refused: for readers of lines and files
// that pass over what does not parse.
nlohmann::json outside_json_or_discarded(std::string_view text);

// The same for callers that keep the members in the order the text gives them.
std::expected<nlohmann::ordered_json, std::string> parse_outside_ordered_json(std::string_view text);

// Whether arrays and objects in the text open more than `limit` levels deep, read without
// building anything.
bool nested_deeper_than(std::string_view text, std::size_t limit);

}  // namespace quill::text
