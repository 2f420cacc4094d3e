#pragma once
// A chat turn as the runner takes it and answers it, the same for every AI: the request
// of a text job and the reply it gets.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::tollan::run {

struct ChatRequest {
    std::string prompt;
    std::optional<std::string> model;
    // A session of the AI's own to continue.
    std::optional<std::string> resume;
    // The key under which the run can be stopped; none is the empty key.
    std::optional<std::string> run_id;
    std::optional<std::string> append_system_prompt;
    std::optional<std::string> instructions;
    // Absent counts as true; false forbids every tool.
    std::optional<bool> tools;
    // "web", "read" or "consult"; anything else is no toolset.
    std::optional<std::string> toolset;
    // Absent counts as true; false turns extended thinking off.
    std::optional<bool> thinking;
    // "low", "medium", "high", "xhigh" or "max"; anything else is ignored.
    std::optional<std::string> effort;
    // Absent counts as false; true marks a request relayed from another agent.
    std::optional<bool> relay;

    bool operator==(const ChatRequest&) const = default;
};

// A tool the AI used during the turn and what it was given (query, address, file, pattern).
struct ToolUse {
    std::string tool;
    std::string detail;
    bool operator==(const ToolUse&) const = default;
};

struct ChatResult {
    std::string text;
    std::optional<std::string> session_id;
    // The session to continue did not exist.
    bool resume_failed = false;
    std::vector<ToolUse> used;
    bool operator==(const ChatResult&) const = default;
};

// Keys are matched exactly, other keys skipped, null counts as absent; a missing
// `prompt` or a value of the wrong type is refused with a text naming what was expected.
std::expected<ChatRequest, std::string> read_chat_request(const nlohmann::json& value);
// The request with only the keys it holds.
nlohmann::json chat_request_json(const ChatRequest& request);

// `text` always; `sessionId` when known; `resumeFailed` only when true; `used` only when
// not empty. nlohmann's objects keep their keys sorted, so dump() is the compact form.
nlohmann::json chat_result_json(const ChatResult& result);
std::expected<ChatResult, std::string> read_chat_result(const nlohmann::json& value);

}  // namespace quill::tollan::run
