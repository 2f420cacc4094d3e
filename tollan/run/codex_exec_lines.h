#pragma once
// What a picture run's `codex exec` says, as the job runner reads it: its JSON lines as
// stages and failures, its session log and its error output as the reason no picture was
// made, and the texts that tell a sign-in gone or a usage limit reached (the chat shares
// these two).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tollan/run/error.h"

namespace quill::tollan::run::codex_cli {

enum class Stage { preparing, generating, thinking, drawing, finishing };
std::string_view stage_name(Stage stage);
// {"kind":"stage","stage":…}
std::string stage_message(Stage stage);

namespace exec {
struct ThreadStarted {
    std::string thread_id;
    bool operator==(const ThreadStarted&) const = default;
};
struct StageReached {
    Stage stage;
    bool operator==(const StageReached&) const = default;
};
struct Failure {
    std::optional<std::string> message;
    bool operator==(const Failure&) const = default;
};
}  // namespace exec
using ExecEvent = std::variant<exec::ThreadStarted, exec::StageReached, exec::Failure>;
std::optional<ExecEvent> parse_event_line(std::string_view line);

// What a picture run's session log says about a run without a picture, if anything.
std::optional<AiError> classify_failure(std::string_view session_text);
// None: no failure seen; a failure with or without its message.
using RecordedFailure = std::optional<std::optional<std::string>>;
AiError not_made(const RecordedFailure& failure, std::string_view errors);

bool login_gone(std::string_view text);
bool usage_limited(std::string_view text);

}  // namespace quill::tollan::run::codex_cli
