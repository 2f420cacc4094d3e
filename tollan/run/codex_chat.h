#pragma once
// A chat turn with ChatGPT through Codex's app server: one fresh server per run, started
// with every Codex feature the request does not ask for switched off, a thread started
// or resumed, one turn with the prompt, its progress streamed as events, and the reply
// or a classified failure. A stalled server is stopped: no output for the idle limit, or
// the whole turn past the overall limit, ends it with its process tree.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "platform/runtime/runtime.h"
#include "tollan/core/codex_models.h"
#include "tollan/run/chat.h"
#include "tollan/run/codex_app.h"
#include "tollan/run/error.h"
#include "tollan/run/event_sink.h"
#include "tollan/run/runs.h"

namespace quill::tollan::run::codex_chat {

struct ChatLimits {
    std::chrono::steady_clock::duration idle = std::chrono::seconds(300);
    std::chrono::steady_clock::duration overall = std::chrono::seconds(1200);
    // The sign-in check before the server starts.
    std::chrono::milliseconds status = std::chrono::seconds(20);
};

asio::awaitable<std::expected<ChatResult, AiError>> chat(runtime::Runtime& runtime, ChatRequest request,
                                                         std::filesystem::path workdir, const AiRuns& runs,
                                                         EventSink sink, ChatLimits limits = {});

// The error slot of a turn: not set; set without a message; set with one.
using TurnError = std::optional<std::optional<std::string>>;

// What one turn has produced so far.
class Turn {
public:
    explicit Turn(EventSink sink) : sink_(std::move(sink)) {}

    // Answers whether the turn has ended.
    bool take(const codex_app::AppEvent& event);
    void fail(std::optional<std::string> message) { error_ = std::move(message); }

    const std::vector<ToolUse>& used() const { return used_; }
    const std::optional<std::string>& reply() const { return reply_; }
    bool streamed() const { return streamed_; }
    const TurnError& error() const { return error_; }
    // The server reported the turn as failed.
    bool failed() const { return failed_; }

private:
    void send(const std::string& text) const;
    EventSink sink_;
    std::vector<ToolUse> used_;
    std::optional<std::string> reply_;
    bool streamed_ = false;
    TurnError error_;
    bool failed_ = false;
};

std::string chat_prompt(const ChatRequest& request);

// The MCP server names of the user's Codex configuration; none when it cannot be read.
std::vector<std::string> user_servers();
std::vector<std::string> user_mcp_servers(std::string_view config);

std::vector<std::string> request_config(const ChatRequest& request, const std::optional<std::string>& model,
                                        const std::vector<CodexModel>& models, const std::vector<std::string>& servers);
std::vector<std::string> app_server_args(std::vector<std::string> overrides);

bool lost_session(std::string_view message);
AiError no_reply(const TurnError& error, std::string_view errors, const std::optional<std::string>& model);

// A model as Codex names them: ASCII letters, digits, `.`, `_`, `-` and `:`, beginning
// with a letter or digit, at most 100 characters.
bool is_model_name(std::string_view model);

}  // namespace quill::tollan::run::codex_chat
