#pragma once
// The small Codex commands beside the runs: what the application's copy of the tool is,
// signing it out, and a stored picture read back as a data URL for the page.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill::codex {

struct CodexInfo {
    bool present = false;
    std::optional<std::string> path;
    std::optional<std::string> version;
    std::optional<bool> host_present;
};
void to_json(nlohmann::json& json, const CodexInfo& info);

// Blocking; `--version` is given 45 seconds.
CodexInfo codex_info();

// The first word whose pieces, split at "." and "-", begin with three unsigned numbers.
std::optional<std::string> version_word(std::string_view output);

// Whether the code-mode host lies beside the executable; none when that cannot be told.
std::optional<bool> code_mode_host_present(const std::filesystem::path& executable);

// Blocking.
std::expected<void, std::string> codex_logout();

// Blocking: a regular file of at most 20 MiB inside `.quill/`, as a data URL.
std::expected<std::string, std::string> read_image_data_url(const std::string& path);

}  // namespace quill::codex
