#pragma once
// The Claude runner: one non-interactive turn of the `claude` tool in stream-JSON mode,
// its progress streamed to the page, and the tool's sign-out.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/shell/command_call.h"
#include "src/runners/turn_lines.h"
#include "tollan/run/claude_failure.h"

namespace quill::claude {

struct ClaudeRequest {
    std::string prompt;
    std::optional<std::string> cwd;
    std::optional<std::string> model;
    std::optional<std::string> effort;
    std::vector<std::string> allowed_tools;
    std::optional<std::string> permission_mode;
    std::optional<std::string> resume;
    std::optional<std::string> mcp_config;
};

struct ClaudeResult {
    std::string text;
    std::optional<std::string> session_id;
};
void to_json(nlohmann::json& json, const ClaudeResult& result);

using runners::TurnLimits;

// Checks the request and builds the tool's arguments; the error is the command's. The
// file tools are allowed only inside `record_folder` (the study record's day files), so a
// turn that may look at the learner's record cannot read the rest of the disk.
std::expected<std::vector<std::string>, std::string> claude_args(const ClaudeRequest& request,
                                                                 const std::filesystem::path& record_folder);

asio::awaitable<std::expected<ClaudeResult, std::string>> claude_exec(ClaudeRequest request, shell::Channel progress,
                                                                      TurnLimits limits = {});

// Blocking: runs `claude auth logout`.
std::expected<void, std::string> claude_logout();

// What one stream-JSON line means to the runner.
struct StreamLine {
    std::optional<std::string> session_id;
    std::optional<std::string> result;
    std::optional<std::string> stage;
    std::optional<std::string> delta;
    std::optional<std::string> tool;
    // A `result` line that reports a failed turn: never the reply.
    std::optional<tollan::run::FailedTurn> failure;
};

// The failure text of a turn the tool reported as failed: "claude:" and its kind ("auth",
// "rate_limit", "network", "lost_session" or "failed"), ": " and the tool's message.
std::string failed_turn_text(const tollan::run::FailedTurn& failed);
StreamLine parse_stream_line(std::string_view line);

}  // namespace quill::claude
