#pragma once
// Text from the page or the study record that becomes a tool's command-line argument is
// checked first, so that it can never be read as an option of its own.

#include <string_view>

namespace quill::runners {

// A conversation id as the tools give them: letters, digits and `-`, not beginning with
// `-`, at most 128 characters.
bool is_conversation_id(std::string_view id);

// A model alias or slug: letters, digits, `.`, `_` and `-`, beginning with a letter or
// digit, at most 100 characters.
bool is_model_name(std::string_view model);

// One of the reasoning efforts the page offers.
bool is_effort(std::string_view effort);

// Letters, digits, `_` and `-`, not empty: safe inside a quoted configuration value.
bool is_plain_word(std::string_view word);

}  // namespace quill::runners
