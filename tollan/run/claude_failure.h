#pragma once
// A failed turn as Claude Code reports it: not through its exit status alone but in a
// `result` line with `is_error` true, the message in `result` (or the list `errors`),
// sometimes with the API's own error name and HTTP status beside it. Both runners of
// Claude read it here, so a failure is never taken for the tutor's reply.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quill::tollan::run {

enum class ClaudeFailure {
    signed_out,        // no sign-in at all
    sign_in_rejected,  // a sign-in the service refused: expired or revoked
    limited,           // a usage or rate limit
    offline,           // the service could not be reached
    lost_session,      // the conversation to resume is gone
    other,
};

struct FailedTurn {
    ClaudeFailure kind = ClaudeFailure::other;
    std::string message;  // the tool's own text; may be empty
    bool operator==(const FailedTurn&) const = default;
};

// None unless the line is a `result` line whose `is_error` is true.
std::optional<FailedTurn> failed_turn(const nlohmann::json& line);

}  // namespace quill::tollan::run
