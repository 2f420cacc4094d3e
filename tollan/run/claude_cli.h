#pragma once
// The job runner's Claude: a chat turn through the Claude Code CLI in print mode with
// stream-JSON output (its progress sent on as events, its reply or a classified failure
// at the end), and the AI's status (present, signed in, which account). A stalled turn
// is stopped with its process tree: no output for the idle limit, or the whole turn past
// the overall limit.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "tollan/run/chat.h"
#include "tollan/run/error.h"
#include "tollan/run/event_sink.h"
#include "tollan/run/runs.h"

namespace quill::tollan::run::claude_cli {

struct ChatLimits {
    std::chrono::steady_clock::duration idle = std::chrono::seconds(300);
    std::chrono::steady_clock::duration overall = std::chrono::seconds(1200);
    // After the output has ended: how long the exit and the error output are waited for.
    std::chrono::steady_clock::duration settle = std::chrono::seconds(10);
};

// The text job. Runs on the calling coroutine's executor (on a strand of its own).
asio::awaitable<std::expected<ChatResult, AiError>> chat(ChatRequest request, std::filesystem::path workdir,
                                                         const AiRuns& runs, EventSink sink, ChatLimits limits = {});

struct AiStatus {
    bool available = false;
    bool logged_in = false;
    std::optional<std::string> account;
    std::optional<AiError> problem;
    bool operator==(const AiStatus&) const = default;
};
// `provider` "claude-code-cli" always; `account` and `problem` only when there is one.
void to_json(nlohmann::json& json, const AiStatus& status);

inline constexpr std::chrono::milliseconds status_limit{20'000};

// Blocking: run it on the blocking pool. A status query that passes `limit` is killed
// with its tree and read as an unreadable status.
std::expected<AiStatus, AiError> status(std::chrono::milliseconds limit = status_limit);

// The pieces of a turn, each a function of the request.
std::expected<std::vector<std::string>, AiError> relay_args(const ChatRequest& request);
std::expected<void, AiError> check_resume(const ChatRequest& request);
bool session_id_is_safe(std::string_view id);
// Letters, digits, `.`, `_` and `-`, beginning with a letter or digit, at most 100
// characters: never read as an option of the CLI.
bool model_is_safe(std::string_view model);
std::optional<std::string> system_prompt(const ChatRequest& request);
std::vector<std::string> tool_args(const ChatRequest& request);
std::optional<std::string> effort_of(const ChatRequest& request);
// Every argument after the program, in order; the checks first.
std::expected<std::vector<std::string>, AiError> chat_args(const ChatRequest& request);

namespace item {
struct TextDelta {
    std::string text;
    bool operator==(const TextDelta&) const = default;
};
struct ToolStart {
    std::string name;
    bool operator==(const ToolStart&) const = default;
};
struct ToolUsed {
    ToolUse use;
    bool operator==(const ToolUsed&) const = default;
};
struct Result {
    std::string text;
    bool operator==(const Result&) const = default;
};
struct SessionId {
    std::string id;
    bool operator==(const SessionId&) const = default;
};
struct MissingSession {
    bool operator==(const MissingSession&) const = default;
};
struct Failure {
    AiError error;
    bool operator==(const Failure&) const = default;
};
struct RateLimitRejected {
    bool operator==(const RateLimitRejected&) const = default;
};
// A usage or rate-limit event, sent on as it stands.
struct Report {
    std::string text;
    bool operator==(const Report&) const = default;
};
}  // namespace item
using StreamItem = std::variant<item::TextDelta, item::ToolStart, item::ToolUsed, item::Result, item::SessionId,
                                item::MissingSession, item::Failure, item::RateLimitRejected, item::Report>;

// A line that is not JSON yields nothing.
std::vector<StreamItem> parse_stream_line(std::string_view line);
std::string usage_report(const nlohmann::json& usage);
std::optional<std::string> rate_limit_report(const nlohmann::json& info);
bool is_missing_session(const nlohmann::json& line);
AiError failure(const nlohmann::json& line);
// A Read is reported relative to the working folder, or not at all when it lies outside.
std::optional<ToolUse> within_workdir(const std::filesystem::path& workdir, ToolUse use);

// What a turn gathered while it read.
struct RunState {
    ChatResult result;
    std::string deltas;
    std::optional<AiError> failure;
    bool missing_session = false;
    bool stopped = false;
    bool rate_limit_rejected = false;
    bool result_seen = false;
    // The idle or overall limit passed; holds the failure's detail.
    std::optional<std::string> timed_out;
};
std::expected<ChatResult, AiError> finish(RunState state, bool exit_success, std::string_view errors);

}  // namespace quill::tollan::run::claude_cli
