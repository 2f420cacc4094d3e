#pragma once
// The models that the installed Codex offers and the reasoning efforts each supports,
// taken from its own catalogue ("codex debug models"), and the choice functions every
// Codex run uses: a model that exists, an effort the model supports, the model's
// command-line arguments, and the model named in Codex's "not supported" failure.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"

namespace quill::tollan {

struct CodexModel {
    std::string slug;
    std::string name;                  // the slug when the catalogue gives no display name
    std::vector<std::string> efforts;  // by effort rank, unranked names last

    bool operator==(const CodexModel&) const = default;
};

void to_json(nlohmann::ordered_json& json, const CodexModel& model);
// The same fields for sorted JSON.
void to_json(nlohmann::json& json, const CodexModel& model);

inline constexpr std::chrono::seconds models_time_limit{20};

// The catalogue of the Codex at `codex`, asked in `folder`; empty when it cannot be had (the
// query failed, ended with an error status or ran out of time, and then its whole tree is
// killed).
asio::awaitable<std::vector<CodexModel>> list(runtime::Runtime& runtime, const std::filesystem::path& codex,
                                              const std::filesystem::path& folder,
                                              std::chrono::milliseconds limit = models_time_limit);

// minimal < low < medium < high < xhigh < max < ultra; any other text has no rank.
std::optional<int> effort_rank(std::string_view effort);

// Listed models of the catalogue text, by priority; anything unreadable gives none.
std::vector<CodexModel> parse_models(std::string_view text);

std::optional<std::string> pick_model(std::optional<std::string_view> requested, const std::vector<CodexModel>& models);

// The requested effort brought down (or, when nothing lower exists, up) to one the
// model supports; unchanged when the model or the effort is unknown.
std::string fit_effort(std::string_view requested, std::optional<std::string_view> model,
                       const std::vector<CodexModel>& models);

std::vector<std::string> model_args(std::optional<std::string_view> model);

std::optional<std::string> refused_model(std::string_view failure, std::optional<std::string_view> requested);

}  // namespace quill::tollan
