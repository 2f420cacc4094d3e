#pragma once
// Whether Codex can make a picture or hold a chat: present, signed in with ChatGPT, of a
// readable version. Its queries are short blocking runs of the tool.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "tollan/run/error.h"

namespace quill::tollan::run::codex_cli {

struct IllustrationStatus {
    bool available = false;
    bool logged_in = false;
    std::optional<std::string> version;
    bool image_capable = false;
    std::optional<AiError> problem;
    bool operator==(const IllustrationStatus&) const = default;
};
// Every key present; `provider` "codex-cli" and `account` null always.
void to_json(nlohmann::json& json, const IllustrationStatus& status);

inline constexpr std::chrono::milliseconds status_limit{20'000};

// Blocking: run it on the blocking pool. Each query of the tool that passes `limit` is
// killed with its tree and read as unanswered. Fails only without the host's tool manager.
std::expected<IllustrationStatus, AiError> status(std::chrono::milliseconds limit = status_limit);

// Blocking: whether `codex login status` reports a ChatGPT sign-in within `limit`. A tool
// that does not answer in time counts as signed out.
bool signed_in_with_chatgpt(const std::filesystem::path& codex, std::chrono::milliseconds limit = status_limit);

// Three numbers of the first word that holds a dot.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> parse_version(std::string_view text);
bool logged_in_with_chatgpt(std::string_view text);

// None when the tool manager has no `codex`; fails without the host's tool manager.
std::expected<std::optional<std::filesystem::path>, AiError> find_codex_path();

}  // namespace quill::tollan::run::codex_cli
