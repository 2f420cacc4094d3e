#pragma once
// Reading what a tool or git printed: white space trimmed, lines split at line feeds
// (a carriage return before one dropped), and bytes that are not UTF-8 replaced so that
// the text can travel in a JSON answer.

#include <string>
#include <string_view>
#include <vector>

namespace quill::tollan {

std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

// Every line, empty ones included; a final line feed starts no further line.
std::vector<std::string_view> split_lines(std::string_view text);

// Each byte that does not start a well-formed sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quill::tollan
