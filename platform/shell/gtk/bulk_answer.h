#pragma once
// Large text answers to a page that has the web-process extension: the text goes in a
// sealed memory file, the page's reply carries only the token that takes it.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace quill::shell {

// Hands `text` to the view's web process and answers its token; nothing when the memory
// file cannot be made, and the text then goes the ordinary way.
std::optional<std::string> send_bulk_answer(WebKitWebView* view, std::string_view text);

}  // namespace quill::shell
