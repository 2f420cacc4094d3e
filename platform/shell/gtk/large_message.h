#pragma once
// The shell's end of large messages to and from a page that has the web-process extension.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace quill::shell {

// Hands `text` to the view's web process and answers its token; nothing when the memory
// file cannot be made, and the text then goes the ordinary way.
std::optional<std::string> send_large_answer(WebKitWebView* view, std::string_view text);

// A call's token and text, read from a large-call message; nothing for any other message.
struct LargeCall {
    std::string token;
    std::string text;
};
std::optional<LargeCall> read_large_call(WebKitUserMessage* message);

}  // namespace quill::shell
