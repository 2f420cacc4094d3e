#pragma once
// What the shell and its web-process extension agree on for large messages: calls and
// answers of tens of megabytes travel as sealed memory files, named by a token.

namespace quill::shell {

// The user message that carries one answer's memory file and token to the page.
inline constexpr const char* large_answer_message = "quill-large-answer";

// The user message that carries one call's memory file and token to the shell.
inline constexpr const char* large_call_message = "quill-large-call";

// The object offered to the top frame, which the bridge script takes: `take(token)` gives
// an answer's bytes, `send(text)` sends a call's text ahead and gives its token.
inline constexpr const char* large_message_carrier = "__QUILL_LARGE__";

}  // namespace quill::shell
