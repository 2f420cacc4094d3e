#pragma once
// The learner's ChatGPT rate windows and credits as Codex last recorded them in its own
// session logs, read without starting the tool or touching the network.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::codex {

struct RateWindow {
    double used_percent = 0;
    std::int64_t window_minutes = 0;
    std::int64_t resets_at = 0;
};

struct CreditInfo {
    std::string balance;
    bool has_credits = false;
};

struct CodexUsage {
    std::optional<std::string> as_of;
    std::optional<RateWindow> primary;
    std::optional<RateWindow> secondary;
    std::optional<CreditInfo> credits;
};
void to_json(nlohmann::json& json, const CodexUsage& usage);

// One session log's text: its last token-count line wins, a window or the credits it
// lacks falling back to earlier lines.
CodexUsage parse_codex_usage(std::string_view text);

// The `jsonl` files below the folder, newest first, at most `keep`. Links to folders are
// followed, but a folder already seen (by device and inode) is not entered again, so a
// link loop ends.
std::vector<std::filesystem::path> recent_jsonls(const std::filesystem::path& folder, std::size_t keep);

// Blocking: the usage from the newest 40 logs under the Codex home's `sessions`.
CodexUsage codex_usage();

}  // namespace quill::codex
