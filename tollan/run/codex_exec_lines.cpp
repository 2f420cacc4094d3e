/*
 * Turns what a `codex exec` run leaves behind into the runner's own terms. While the run goes on,
 * parse_event_line maps a JSON line to an event and stage_message renders a stage as JSON text.
 * Afterwards classify_failure looks in the session log for a reason, and not_made builds an error
 * from the recorded failure or the error output; it always yields one, so it fits as the last
 * resort. No state is kept between calls, and lines that do not parse or match are passed over,
 * not reported.
 */
#include "codex_exec_lines.h"

#include <nlohmann/json.hpp>

#include "platform/text/outside_json.h"
#include "tollan/core/text.h"
#include "tollan/run/codex_app.h"
#include "tollan/run/json_fields.h"

namespace quill::tollan::run::codex_cli {

using nlohmann::json;

namespace {

using json_fields::member;
using json_fields::text_at;

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// The first `limit` characters (not bytes) of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
        // falls where the first character beyond the limit starts: "éab" with limit 2 stops at
        // byte 3 and gives "éa", never half a character.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (characters == limit) return std::string(text.substr(0, at));
            ++characters;
        }
    }
    return std::string(text);
}

}  // namespace

std::string_view stage_name(Stage stage) {
    switch (stage) {
        case Stage::preparing: return "preparing";
        case Stage::generating: return "generating";
        case Stage::thinking: return "thinking";
        case Stage::drawing: return "drawing";
        case Stage::finishing: return "finishing";
    }
    return "preparing";
}

std::string stage_message(Stage stage) {
    return codex_app::compact(json{{"kind", "stage"}, {"stage", stage_name(stage)}});
}

// Gives nothing for a line that is not JSON, has no `type` or has an unknown one; the caller skips
// such lines and reads on.
std::optional<ExecEvent> parse_event_line(std::string_view line) {
    const json parsed = text::outside_json_or_discarded(trim(line));
    const auto type = text_at(parsed, "type");
    if (!type) return std::nullopt;
    if (*type == "thread.started") {
        if (auto id = text_at(parsed, "thread_id")) return exec::ThreadStarted{*id};
        return std::nullopt;
    }
    if (*type == "turn.started") return exec::StageReached{Stage::generating};
    if (*type == "turn.completed") return exec::StageReached{Stage::finishing};
    if (*type == "error" || *type == "turn.failed") {
        const json* error = member(parsed, "error");
        // The message nested under `error` is preferred, then one at the top level. With neither,
        // the event is still a Failure, which not_made tells apart from no failure at all.
        auto message = error ? text_at(*error, "message") : std::nullopt;
        if (!message) message = text_at(parsed, "message");
        return exec::Failure{message};
    }
    if (type->starts_with("item.")) {
        const json* item = member(parsed, "item");
        const auto item_type = item ? text_at(*item, "type") : std::nullopt;
        // An item counts as drawing when its own type contains "image"; any other item, even one
        // without a type, counts as thinking.
        return exec::StageReached{item_type && contains(*item_type, "image") ? Stage::drawing : Stage::thinking};
    }
    return std::nullopt;
}

// Reads the whole log before deciding, because a limit reached outranks a refusal wherever the two
// stand. One window at 100 percent or more in any record is enough, and later records do not undo
// it.
std::optional<AiError> classify_failure(std::string_view session_text) {
    bool reached = false;
    std::optional<std::string> refusal;
    for (const auto line : split_lines(session_text)) {
        const json parsed = text::outside_json_or_discarded(line);
        if (parsed.is_discarded()) continue;
        const json* found = member(parsed, "payload");
        const json payload = found ? *found : json::object();
        const auto type = text_at(payload, "type");
        if (type == "agent_message") {
            const std::string message = text_at(payload, "message").value_or("");
            const std::string lower = lower_ascii(message);
            for (std::string_view word : {"can't", "can\u2019t", "cannot", "unable", "policy", "できません"}) {
                if (contains(lower, word)) {
                    // A later refusing message replaces an earlier one. The test runs on the
                    // lowered copy, but the detail keeps the original spelling.
                    refusal = first_characters(message, 120);
                    break;
                }
            }
        } else if (type == "token_count") {
            const json* rate_limits = member(payload, "rate_limits");
            for (const char* key : {"primary", "secondary"}) {
                const json* window = rate_limits ? member(*rate_limits, key) : nullptr;
                const json* used = window ? member(*window, "used_percent") : nullptr;
                if (used && used->is_number() && used->get<double>() >= 100) reached = true;
            }
        }
    }
    if (reached) return AiError::of(AiCode::codex_usage_limit);
    if (refusal) return AiError::with_detail(AiCode::image_refused, *refusal);
    return std::nullopt;
}

AiError not_made(const RecordedFailure& failure, std::string_view errors) {
    // A failure without a message leaves only the error output to tell a lost sign-in from a
    // general Codex error.
    if (failure && !*failure) {
        return AiError::of(login_gone(errors) ? AiCode::codex_login_expired : AiCode::image_codex_error);
    }
    std::string message;
    if (failure) {
        message = **failure;
    } else {
        const auto lines = split_lines(trim(errors));
        // With no failure recorded, the last line of the error output stands in for the message.
        if (!lines.empty()) message = std::string(lines.back());
    }
    if (login_gone(message)) return AiError::of(AiCode::codex_login_expired);
    if (message.empty()) return AiError::of(AiCode::image_not_made);
    return AiError::with_detail(AiCode::image_failed, std::move(message));
}

bool login_gone(std::string_view text) {
    const std::string lower = lower_ascii(text);
    return contains(lower, "not logged in") || contains(lower, "unauthorized") || contains(lower, "please log in") ||
           contains(lower, "codex login");
}

bool usage_limited(std::string_view text) {
    const std::string lower = lower_ascii(text);
    return contains(lower, "usage limit") || contains(lower, "usage_limit_exceeded");
}

}  // namespace quill::tollan::run::codex_cli
