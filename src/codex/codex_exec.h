#pragma once
// The Codex chat runner: one non-interactive `codex exec` turn with JSON output, with
// every Codex feature a tutoring turn must not use switched off and read-only access to
// its folder, its progress on the page's channel, and its failures classified into
// `codex:` texts with a code.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/shell/command_call.h"
#include "src/codex/model_list.h"
#include "src/runners/turn_lines.h"

namespace quill::codex {

struct CodexRequest {
    std::string prompt;
    std::optional<std::string> cwd;
    std::optional<std::string> model;
    std::optional<std::string> effort;
    bool learner_data = false;
    bool web = false;
    std::optional<std::string> resume;
};

struct CodexExecResult {
    std::string text;
    std::optional<std::string> session_id;
};
void to_json(nlohmann::json& json, const CodexExecResult& result);

using runners::TurnLimits;

asio::awaitable<std::expected<CodexExecResult, std::string>> codex_exec(CodexRequest request, shell::Channel progress,
                                                                        TurnLimits limits = {});

std::vector<std::string> exec_config(const std::optional<std::string>& effort, bool web,
                                     const std::optional<std::string>& model, const std::vector<CodexModel>& models);
std::vector<std::string> exec_args(const std::optional<std::string>& model, const std::optional<std::string>& resume,
                                   const std::vector<std::string>& config);

// A failure line: none, or one with or without its message.
using Failure = std::optional<std::optional<std::string>>;
std::string exec_failure(const Failure& failure, std::string_view errors, const std::optional<std::string>& model,
                         bool resuming);

struct ExecLine {
    std::string type;
    std::optional<std::string> thread_id;
    std::optional<std::string> item_type;
    std::optional<std::string> item_text;
    Failure failure;
};
std::optional<ExecLine> parse_exec_line(std::string_view line);

}  // namespace quill::codex
