/*
 * Turns one output line that reports a failed turn into a FailedTurn, and any other line into
 * nothing. failed_turn checks the line's type and error flag, takes the text through message_of,
 * then passes line and text to kind_of, which tries its cases in a fixed order and returns the
 * first that fits. No state is kept between lines.
 */
#include "claude_failure.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "tollan/core/text.h"
#include "tollan/run/json_fields.h"

namespace quill::tollan::run {
namespace {

using json_fields::member;
using json_fields::text_at;
using nlohmann::json;

bool holds_any(std::string_view lower, std::initializer_list<std::string_view> needles) {
    return std::ranges::any_of(needles, [lower](std::string_view needle) { return lower.contains(needle); });
}

// `result` when it says something, else the entries of `errors` joined.
std::string message_of(const json& line) {
    if (auto result = text_at(line, "result"); result && !result->empty()) return *result;
    std::string joined;
    if (const json* errors = member(line, "errors"); errors && errors->is_array()) {
        for (const json& entry : *errors) {
            if (!entry.is_string()) continue;
            if (!joined.empty()) joined += " / ";
            joined += entry.get<std::string>();
        }
    }
    return joined;
}

ClaudeFailure kind_of(const json& line, std::string_view message) {
    const std::string lower = lower_ascii(message);
    const json* status = member(line, "api_error_status");
    // A missing or non-integer status becomes 0, which matches none of the codes below, so the
    // wording alone then decides.
    const int code = status && status->is_number_integer() ? status->get<int>() : 0;
    if (lower.contains("no conversation found")) return ClaudeFailure::lost_session;
    // The service's refusal of a sign-in outweighs the words around it.
    if (code == 401 || code == 403) return ClaudeFailure::sign_in_rejected;
    if (text_at(line, "api_error") == "no_credential" || holds_any(lower, {"not logged in", "please run /login"})) {
        return ClaudeFailure::signed_out;
    }
    // These phrases are tested before code 429, so a 429 whose text says "invalid api key" counts
    // as a rejected sign-in, not as a limit.
    if (holds_any(lower, {"invalid api key", "oauth token has expired", "token has been revoked"})) {
        return ClaudeFailure::sign_in_rejected;
    }
    if (code == 429 || holds_any(lower, {"rate limit", "usage limit", "limit reached"})) return ClaudeFailure::limited;
    if (holds_any(lower, {"can't reach the api server", "enotfound", "econnrefused", "econnreset", "etimedout",
                          "connection error"})) {
        return ClaudeFailure::offline;
    }
    return ClaudeFailure::other;
}

}  // namespace

std::optional<FailedTurn> failed_turn(const json& line) {
    const json* is_error = member(line, "is_error");
    // Only the JSON boolean true passes: the string "true" or the number 1 compares unequal to it.
    if (text_at(line, "type") != "result" || !is_error || *is_error != true) return std::nullopt;
    std::string message = message_of(line);
    // Has to run before the next line moves the message away.
    const auto kind = kind_of(line, message);
    return FailedTurn{kind, std::move(message)};
}

}  // namespace quill::tollan::run
