#pragma once
// Small text helpers the Codex commands share for their failure texts.

#include <string>
#include <string_view>

namespace quill::codex {

// The first line that is not blank, trimmed; past `limit` characters (Unicode scalar
// values) cut there and ended with "…". Empty when every line is blank.
std::string first_line(std::string_view text, std::size_t limit);

// The (lower-cased) text says the ChatGPT sign-in is gone.
bool login_gone(std::string_view lower_text);

std::string lower_ascii(std::string_view text);
std::string trim(std::string_view text);

}  // namespace quill::codex
