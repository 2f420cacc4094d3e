#pragma once
// The application updated as a developer checkout: fetch the upstream of the checked-out
// branch and fast-forward to it when nothing local stands in the way. Every call looks
// at the checkout afresh; git runs without prompts and under a time limit, so a remote
// that wants a password or never answers ends the check instead of hanging it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool.h"

namespace quill::tollan {

enum class GitReason { not_a_checkout, detached, no_upstream, fetch_failed, count_failed, git_missing };

std::string_view git_reason_name(GitReason reason);

struct GitUpdateStatus {
    bool supported = false;
    std::optional<GitReason> reason;
    std::optional<std::string> detail;  // git's error text for not_a_checkout, git_missing, fetch_failed
    std::optional<std::string> branch;
    std::optional<std::string> upstream;
    std::uint32_t behind = 0;
    std::uint32_t ahead = 0;
    std::vector<std::string> commits;  // "<short hash> <subject>", newest first, at most 20
    std::vector<std::string> blocked_by;
    bool needs_install = false;
    std::uint64_t last_checked = 0;  // seconds since the Unix epoch
};

void to_json(nlohmann::ordered_json& json, const GitUpdateStatus& status);
// The same fields for sorted JSON.
void to_json(nlohmann::json& json, const GitUpdateStatus& status);

// A git command that has not ended by then is killed with everything it started.
inline constexpr std::chrono::seconds git_time_limit{60};

struct GitUpdate {
    std::vector<std::string> install_files;             // repository-relative, as git prints them
    std::optional<std::filesystem::path> checkout_dir;  // else the working folder
    std::chrono::milliseconds time_limit = git_time_limit;

    GitUpdateStatus check() const;
    std::expected<GitUpdateStatus, Error> apply() const;
    std::optional<std::filesystem::path> root() const;
    GitUpdateStatus check_in(const std::filesystem::path& checkout) const;
};

std::optional<std::filesystem::path> find_checkout(const std::filesystem::path& folder);

// git -C <folder> -c core.quotePath=false <arguments...>: its standard output without
// trailing white space, or its last error line.
std::expected<std::string, std::string> git(const std::filesystem::path& folder,
                                            const std::vector<std::string>& arguments,
                                            std::chrono::milliseconds limit = git_time_limit);

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_ahead_behind(std::string_view text);

std::vector<std::string> blocked_files(std::string_view status, const std::vector<std::string>& changed);

}  // namespace quill::tollan
