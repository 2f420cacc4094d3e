/*
 * Converts chat requests and results between JSON and their structs. Readers check the type of
 * each known key and stop at the first fault with a message naming it; unknown keys are ignored.
 * Writers leave out absent values, which the readers take the same way as null, so what is written
 * reads back unchanged.
 */
#include "chat.h"

#include "tollan/run/json_fields.h"

namespace quill::tollan::run {

namespace {

using Json = nlohmann::json;
using Refusal = std::unexpected<std::string>;

using json_fields::refuse;

// The value under the key, or nullptr when it is absent or null.
using json_fields::present;

// Tells three cases apart: absent or null gives an empty optional, a string gives its value, and
// anything else is refused. So {"model": null} passes as no model, while {"model": 5} is refused
// with `model` named.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value) return std::optional<std::string>();
    if (!value->is_string()) return refuse(std::string("invalid type at `") + key + "`", "a string");
    return value->get<std::string>();
}

std::expected<std::optional<bool>, std::string> optional_flag(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value) return std::optional<bool>();
    if (!value->is_boolean()) return refuse(std::string("invalid type at `") + key + "`", "a boolean");
    return value->get<bool>();
}

// An absent value leaves the key out instead of writing null.
void put(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

void put(Json& object, const char* key, const std::optional<bool>& value) {
    if (value) object[key] = *value;
}

}  // namespace

std::expected<ChatRequest, std::string> read_chat_request(const Json& value) {
    constexpr std::string_view expected = "struct ChatRequest";
    if (!value.is_object()) return refuse("invalid type", expected);
    ChatRequest request;
    // The only required field: null counts as missing, but an empty string is accepted.
    const Json* prompt = present(value, "prompt");
    if (!prompt) return refuse("missing field `prompt`", expected);
    if (!prompt->is_string()) return refuse("invalid type at `prompt`", "a string");
    request.prompt = prompt->get<std::string>();

    // Pairs each JSON key with the member it fills. A new text field needs a row here and a `put`
    // in `chat_request_json`, or it is lost in one direction.
    const std::pair<const char*, std::optional<std::string>*> texts[] = {
        {"model", &request.model},
        {"resume", &request.resume},
        {"runId", &request.run_id},
        {"appendSystemPrompt", &request.append_system_prompt},
        {"instructions", &request.instructions},
        {"toolset", &request.toolset},
        {"effort", &request.effort},
    };
    // Texts are read before flags, so with both "effort" and "tools" of the wrong type the message
    // names `effort`.
    for (const auto& [key, slot] : texts) {
        auto read = optional_text(value, key);
        if (!read) return Refusal(read.error());
        *slot = std::move(*read);
    }
    const std::pair<const char*, std::optional<bool>*> flags[] = {
        {"tools", &request.tools},
        {"thinking", &request.thinking},
        {"relay", &request.relay},
    };
    for (const auto& [key, slot] : flags) {
        auto read = optional_flag(value, key);
        if (!read) return Refusal(read.error());
        *slot = *read;
    }
    return request;
}

Json chat_request_json(const ChatRequest& request) {
    Json object = Json::object();
    object["prompt"] = request.prompt;
    put(object, "model", request.model);
    put(object, "resume", request.resume);
    put(object, "runId", request.run_id);
    put(object, "appendSystemPrompt", request.append_system_prompt);
    put(object, "instructions", request.instructions);
    put(object, "tools", request.tools);
    put(object, "toolset", request.toolset);
    put(object, "thinking", request.thinking);
    put(object, "effort", request.effort);
    put(object, "relay", request.relay);
    return object;
}

Json chat_result_json(const ChatResult& result) {
    Json object = Json::object();
    object["text"] = result.text;
    put(object, "sessionId", result.session_id);
    // Written only when true; the reader turns an absent flag back into false.
    if (result.resume_failed) object["resumeFailed"] = true;
    if (!result.used.empty()) {
        Json used = Json::array();
        // Two-element lists that start with a string make nlohmann build an object here, not an
        // array.
        for (const auto& use : result.used) used.push_back(Json{{"detail", use.detail}, {"tool", use.tool}});
        object["used"] = std::move(used);
    }
    return object;
}

std::expected<ChatResult, std::string> read_chat_result(const Json& value) {
    constexpr std::string_view expected = "struct ChatResult";
    if (!value.is_object()) return refuse("invalid type", expected);
    ChatResult result;
    const Json* text = present(value, "text");
    if (!text) return refuse("missing field `text`", expected);
    if (!text->is_string()) return refuse("invalid type at `text`", "a string");
    result.text = text->get<std::string>();
    auto session = optional_text(value, "sessionId");
    if (!session) return Refusal(session.error());
    result.session_id = std::move(*session);
    auto resume_failed = optional_flag(value, "resumeFailed");
    if (!resume_failed) return Refusal(resume_failed.error());
    result.resume_failed = resume_failed->value_or(false);
    // An absent or null list leaves `used` empty, matching the writer, which omits an empty one.
    if (const Json* used = present(value, "used")) {
        if (!used->is_array()) return refuse("invalid type at `used`", "a sequence");
        for (const Json& entry : *used) {
            if (!entry.is_object()) return refuse("invalid type in `used`", "struct ToolUse");
            auto tool = optional_text(entry, "tool");
            auto detail = optional_text(entry, "detail");
            // Wrong types are reported before missing fields: {"detail": 5} is refused for the
            // type of `detail`, not for the absent `tool`. If both types are wrong, `tool` is
            // named.
            if (!tool || !detail) return Refusal(!tool ? tool.error() : detail.error());
            // The outer check only ruled out a wrong type; an absent or null value arrives here as
            // an empty optional and must be refused before the double dereference below.
            if (!*tool) return refuse("missing field `tool`", "struct ToolUse");
            if (!*detail) return refuse("missing field `detail`", "struct ToolUse");
            result.used.push_back(ToolUse{std::move(**tool), std::move(**detail)});
        }
    }
    return result;
}

}  // namespace quill::tollan::run
