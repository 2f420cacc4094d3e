#pragma once
// The ChatGPT account's usage limits, asked of a short-lived Codex app server.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "tollan/run/error.h"

namespace quill::tollan::run::codex_cli {

struct CodexWindow {
    double used_percent = 0;
    std::int64_t window_mins = 0;
    std::optional<std::int64_t> resets_at;
    bool operator==(const CodexWindow&) const = default;
};
struct CodexLimits {
    std::vector<CodexWindow> windows;
    bool reached = false;
    std::optional<std::string> plan;
    bool operator==(const CodexLimits&) const = default;
};
void to_json(nlohmann::json& json, const CodexWindow& window);
void to_json(nlohmann::json& json, const CodexLimits& limits);

inline constexpr std::chrono::milliseconds limits_limit{15'000};

// None when Codex is missing or the app server gives no answer in time.
asio::awaitable<std::expected<std::optional<CodexLimits>, AiError>> read_limits(
    runtime::Runtime& runtime, std::filesystem::path workdir, std::chrono::milliseconds limit = limits_limit);

std::optional<CodexLimits> parse_limits(const nlohmann::json& result);

}  // namespace quill::tollan::run::codex_cli
