/*
 * Builds the JSON-RPC messages sent to the app server and sorts the lines it sends back into typed
 * events. An incoming line goes through parse_app_line, which tells requests, answers and
 * notifications apart by which of `method` and `id` are present; notifications go on to
 * notification and, for items, to item_event. Anything malformed or of no interest becomes nothing
 * instead of an error. The functions share no state, so matching an answer to its request by id is
 * left to the caller.
 */
#include "codex_app.h"

#include "platform/text/outside_json.h"
#include "tollan/core/text.h"
#include "tollan/run/cells.h"
#include "tollan/run/json_fields.h"

namespace quill::tollan::run::codex_app {

using nlohmann::json;

namespace {

using json_fields::member;
using json_fields::text_at;

// Accepts integers only: 5 gives 5, while -1, 5.0 and "5" give nothing. The sign is checked on the
// signed value first, since a negative number read as unsigned would wrap to a huge one.
std::optional<std::uint64_t> whole_number(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
    return std::nullopt;
}

std::uint64_t count(const json& counts, std::string_view key) { return whole_number(member(counts, key)).value_or(0); }

std::optional<AppEvent> item_event(std::string_view method, const json& params) {
    const json* item = member(params, "item");
    if (!item) return std::nullopt;
    const auto type = text_at(*item, "type");
    if (method == "item/started") {
        if (type == "agentMessage") return event::AgentStarted{};
        if (type == "commandExecution") return event::CommandStarted{text_at(*item, "command").value_or("")};
        return std::nullopt;
    }
    // Only completed items get this far, as every started item has returned above. The whole text
    // of a message is taken here; its pieces arrive separately as deltas.
    if (type == "agentMessage") {
        if (auto text = text_at(*item, "text")) return event::AgentMessage{std::string(trim(*text))};
        return std::nullopt;
    }
    if (type == "webSearch") {
        if (auto query = text_at(*item, "query")) {
            const auto trimmed = trim(*query);
            if (!trimmed.empty()) return event::WebSearch{std::string(trimmed)};
        }
    }
    return std::nullopt;
}

std::optional<AppEvent> notification(std::string_view method, const json& params) {
    if (method == "item/started" || method == "item/completed") return item_event(method, params);
    if (method == "item/agentMessage/delta") {
        if (auto delta = text_at(params, "delta")) return event::Delta{*delta};
        return std::nullopt;
    }
    if (method == "thread/tokenUsage/updated") {
        const json* usage = member(params, "tokenUsage");
        const json* last = usage ? member(*usage, "last") : nullptr;
        // Reads `last`, the counts of the latest call, so successive Usage events carry separate
        // amounts.
        if (!last || !last->is_object()) return std::nullopt;
        return event::Usage{TokenCounts{count(*last, "inputTokens"), count(*last, "cachedInputTokens"),
                                        count(*last, "cacheWriteInputTokens"), count(*last, "outputTokens")}};
    }
    if (method == "turn/completed") {
        const json* turn = member(params, "turn");
        // The status starts as "completed", so a notification without a turn or a status still
        // ends the turn and counts as a success.
        event::TurnCompleted completed{"completed", std::nullopt};
        if (turn) {
            if (auto status = text_at(*turn, "status")) completed.status = *status;
            if (const json* error = member(*turn, "error")) completed.error = text_at(*error, "message");
        }
        return completed;
    }
    if (method == "error") {
        const json* retry = member(params, "willRetry");
        const json* error = member(params, "error");
        auto message = error ? text_at(*error, "message") : std::nullopt;
        // Only a boolean true means a retry; a missing or differently typed `willRetry` makes this
        // a final error.
        if (retry && retry->is_boolean() && retry->get<bool>()) return event::Retrying{std::move(message)};
        return event::Error{std::move(message)};
    }
    return std::nullopt;
}

}  // namespace

// An indent of -1 keeps the output on one line, and line breaks inside strings are escaped, so one
// message can never spread over two lines of the protocol.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string request(std::int64_t id, std::string_view method, const json& params) {
    return compact(json{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

std::string notify(std::string_view method) { return compact(json{{"jsonrpc", "2.0"}, {"method", method}}); }

std::string decline(const json& id) {
    return compact(
        json{{"error", json{{"code", -32601}, {"message", "not supported"}}}, {"id", id}, {"jsonrpc", "2.0"}});
}

json initialize_params() {
    return json{{"clientInfo", json{{"name", cell::client_name()}, {"version", client_version}}}};
}

json thread_params(const std::filesystem::path& workdir, std::optional<std::string_view> model,
                   std::optional<std::string_view> thread_id) {
    json params{{"approvalPolicy", "never"}, {"cwd", workdir.string()}, {"sandbox", "read-only"}};
    if (model && !model->empty()) params["model"] = *model;
    if (thread_id) params["threadId"] = *thread_id;
    return params;
}

json turn_params(std::string_view thread_id, std::string_view text) {
    return json{{"input", json::array({json{{"text", text}, {"type", "text"}}})}, {"threadId", thread_id}};
}

json interrupt_params(std::string_view thread_id, std::string_view turn_id) {
    return json{{"threadId", thread_id}, {"turnId", turn_id}};
}

std::string usage_message(const TokenCounts& counts) {
    // The input count includes the cached tokens: 1200 with 1000 cached leaves 200 fresh. If the
    // cached count is the larger, the result is 0, where unsigned subtraction would wrap round.
    const std::uint64_t fresh = counts.input > counts.cached_input ? counts.input - counts.cached_input : 0;
    return compact(json{{"cacheReadTokens", counts.cached_input},
                        {"cacheWriteTokens", counts.cache_write_input},
                        {"inputTokens", fresh},
                        {"kind", "usage"},
                        {"outputTokens", counts.output}});
}

std::optional<AppEvent> parse_app_line(std::string_view line) {
    const json parsed = text::outside_json_or_discarded(trim(line));
    if (!parsed.is_object()) return std::nullopt;
    const json* method = member(parsed, "method");
    const json* id = member(parsed, "id");
    // Tested before the notifications, because a request also carries a method and differs only by
    // its id. The id is kept as raw JSON, since it may be a string and must be echoed unchanged.
    if (method && id) return event::ServerRequest{*id};
    if (!method) {
        // Without a method the line can only be an answer. Our own requests use whole numbers as
        // ids, so an answer with any other id is dropped.
        const auto number = whole_number(id);
        if (!number) return std::nullopt;
        if (const json* error = member(parsed, "error")) {
            return event::ErrorResponse{*number, text_at(*error, "message").value_or("")};
        }
        const json* result = member(parsed, "result");
        return event::Response{*number, result ? *result : json(nullptr)};
    }
    const json* params = member(parsed, "params");
    // A notification without params is dropped, even one whose method is known.
    if (!method->is_string() || !params) return std::nullopt;
    return notification(method->get<std::string>(), *params);
}

}  // namespace quill::tollan::run::codex_app
