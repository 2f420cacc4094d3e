#pragma once
// A JSON reader for large texts: the bridge's messages and the pools they carry run to
// megabytes, which the JSON library reads a byte at a time. What it reads, it reads to the
// values the library's parser gives; it never takes a text that parser refuses. It leaves
// some texts the parser takes to the parser (a byte order mark, a number beyond the range
// of a double, nesting past its limit): callers ask the library when it answers nothing.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill::text {

// Arrays and objects nested deeper than this are refused rather than read: far more than any
// real document needs, and far below what overflows a thread's stack when a value is written
// out or compared, which the library does by recursion.
inline constexpr std::size_t json_max_depth = 256;

// The value of the whole text, or nothing when it is not one JSON value or is one of the
// texts left to the library. A caller with a stricter limit on nesting gives its own.
std::optional<nlohmann::json> read_json(std::string_view text, std::size_t max_depth = json_max_depth);

// Whether read_json reads the text, answered without building its value.
bool is_json(std::string_view text);

}  // namespace quill::text
