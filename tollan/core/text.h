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

// ASCII letters in lower case; every other byte as it is.
std::string lower_ascii(std::string_view text);

// Each byte that does not start a well-formed sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Without the escape sequences a tool writes to colour its output (CSI and OSC sequences
// and two-byte escapes): a failure's detail is plain text.
std::string without_terminal_codes(std::string_view text);

// Without Codex's notice that it reads the prompt from standard input, which comes first
// on its standard error and is never the failure.
std::string without_codex_notices(std::string_view errors);

}  // namespace quill::tollan
