#pragma once
// What the shell and its web-process extension agree on for large answers.

namespace quill::shell {

// The user message that carries one answer's memory file and token to the page.
inline constexpr const char* bulk_answer_message = "quill-bulk-answer";

// The page's function, taken by the bridge script, that returns an answer's bytes by token.
inline constexpr const char* bulk_answer_taker = "__QUILL_TAKE_ANSWER__";

}  // namespace quill::shell
