#pragma once
// Codex's app server as the job runner speaks to it: JSON-RPC 2.0, one JSON object per
// line on its standard input and output. The builders write every message compact with
// its keys in alphabetical order; the parser turns one output line into the one event
// the chat acts on, or nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace quill::tollan::run::codex_app {

// The client version the runner announces in `initialize`.
inline constexpr std::string_view client_version = "0.4.16";

std::string request(std::int64_t id, std::string_view method, const nlohmann::json& params);
std::string notify(std::string_view method);
// The answer to every request the server makes of us.
std::string decline(const nlohmann::json& id);

nlohmann::json initialize_params();
nlohmann::json thread_params(const std::filesystem::path& workdir, std::optional<std::string_view> model,
                             std::optional<std::string_view> thread_id);
nlohmann::json turn_params(std::string_view thread_id, std::string_view text);
nlohmann::json interrupt_params(std::string_view thread_id, std::string_view turn_id);

// The token counts of one model call; a count that is missing or not a non-negative whole
// number is 0.
struct TokenCounts {
    std::uint64_t input = 0;
    std::uint64_t cached_input = 0;
    std::uint64_t cache_write_input = 0;
    std::uint64_t output = 0;
    bool operator==(const TokenCounts&) const = default;
};

// {"cacheReadTokens":…,"cacheWriteTokens":…,"inputTokens":…,"kind":"usage","outputTokens":…};
// the input tokens counted without the cached ones.
std::string usage_message(const TokenCounts& counts);

namespace event {
struct Response {
    std::uint64_t id;
    nlohmann::json result;
    bool operator==(const Response&) const = default;
};
struct ErrorResponse {
    std::uint64_t id;
    std::string message;
    bool operator==(const ErrorResponse&) const = default;
};
struct AgentStarted {
    bool operator==(const AgentStarted&) const = default;
};
struct Delta {
    std::string text;
    bool operator==(const Delta&) const = default;
};
struct AgentMessage {
    std::string text;  // trimmed
    bool operator==(const AgentMessage&) const = default;
};
struct CommandStarted {
    std::string command;
    bool operator==(const CommandStarted&) const = default;
};
struct WebSearch {
    std::string query;  // trimmed, never empty
    bool operator==(const WebSearch&) const = default;
};
struct Usage {
    TokenCounts counts;
    bool operator==(const Usage&) const = default;
};
struct TurnCompleted {
    std::string status;
    std::optional<std::string> error;
    bool operator==(const TurnCompleted&) const = default;
};
// An error the server will not retry.
struct Error {
    std::optional<std::string> message;
    bool operator==(const Error&) const = default;
};
// An error the server will retry ("Reconnecting…"): the turn waits, it does not move on.
struct Retrying {
    std::optional<std::string> message;
    bool operator==(const Retrying&) const = default;
};
struct ServerRequest {
    nlohmann::json id;
    bool operator==(const ServerRequest&) const = default;
};
}  // namespace event

using AppEvent = std::variant<event::Response, event::ErrorResponse, event::AgentStarted, event::Delta,
                              event::AgentMessage, event::CommandStarted, event::WebSearch, event::Usage,
                              event::TurnCompleted, event::Error, event::Retrying, event::ServerRequest>;

std::optional<AppEvent> parse_app_line(std::string_view line);

// Compact JSON with sorted keys; bytes that are not UTF-8 are replaced rather than refused.
std::string compact(const nlohmann::json& value);

}  // namespace quill::tollan::run::codex_app
