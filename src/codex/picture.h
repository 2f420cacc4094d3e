#pragma once
// Picture generation with Codex: one `codex exec` run in a private working folder whose
// picture is then taken from Codex's own files, stored at the page's path (as a compact
// JPEG when the path asks for one), and a cancel for runs in progress.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/shell/command_call.h"

namespace quill::codex {

struct PictureRequest {
    std::string prompt;
    std::string save_path;
    std::optional<std::string> run_id;
};

struct GenerateResult {
    std::string save_path;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> thread_id;
};
void to_json(nlohmann::json& json, const GenerateResult& result);

struct PictureLimits {
    std::chrono::steady_clock::duration overall = std::chrono::seconds(300);
    std::chrono::steady_clock::duration settle = std::chrono::seconds(10);
    // For asking the tool which models it offers.
    std::chrono::steady_clock::duration models = std::chrono::seconds(20);
};

asio::awaitable<std::expected<GenerateResult, std::string>> generate_image(PictureRequest request,
                                                                           shell::Channel progress,
                                                                           PictureLimits limits = {});

// Never fails; an id no run holds changes nothing.
std::expected<void, std::string> codex_cancel(const std::string& run_id);

// What the output lines of a picture run leave behind.
struct ExecTrace {
    std::vector<std::string> errors;
    std::optional<std::string> thread_id;
    std::optional<std::string> agent_text;
};
void note_event(const nlohmann::json& line, ExecTrace& trace);
std::optional<std::string> progress_label(const nlohmann::json& line);
std::string classify_failure(const ExecTrace& trace, std::string_view error_output,
                             const std::optional<std::string>& log_text);

}  // namespace quill::codex
