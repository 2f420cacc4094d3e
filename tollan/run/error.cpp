/*
 * Builds job failures and writes them as JSON. A switch over the codes says which keys each one
 * carries; every factory starts from a value holding exactly those keys, all empty, and then fills
 * in what it was given. Writing takes the code's name from a table by position and sets the values
 * beside it, so a reader finds the same keys for a code however the error was made.
 */
#include "error.h"

#include <array>
#include <vector>

namespace quill::tollan::run {

namespace {

// Position is the link to AiCode: the name at index n belongs to the enumerator of value n. A new
// code needs its name at the same place and ai_code_count raised with it; too few names would
// still compile and leave empty ones at the end.
constexpr std::array<std::string_view, ai_code_count> code_names{
    "unexpected",
    "stopped",
    "claude_cli_missing",
    "claude_logged_out",
    "claude_not_found",
    "claude_login_expired",
    "claude_usage_limit",
    "claude_failed",
    "claude_exited",
    "claude_start_failed",
    "claude_prompt_failed",
    "codex_cli_missing",
    "codex_logged_out",
    "codex_version_unreadable",
    "codex_login_expired",
    "codex_not_found",
    "codex_start_failed",
    "codex_prompt_failed",
    "workdir_failed",
    "codex_model_unsupported",
    "codex_chat_turn_failed",
    "codex_chat_failed",
    "codex_chat_no_reply",
    "codex_usage_limit",
    "codex_image_free_plan",
    "image_refused",
    "image_timed_out",
    "image_not_made",
    "image_codex_error",
    "image_failed",
    "image_folder_failed",
    "image_save_failed",
    "image_not_found",
    "image_ref_invalid",
    "image_unreadable",
    "image_too_large",
    "image_type_unsupported",
    "run_id_invalid",
    "ai_unknown",
    "task_unsupported",
    "place_unknown",
    "copy_path_invalid",
};

// The keys a code carries besides `code`.
std::vector<std::string> carried_keys(AiCode code) {
    // A code without a case here carries nothing, so a new code that has a value to report must be
    // added.
    switch (code) {
        case AiCode::unexpected:
        case AiCode::claude_usage_limit:
        case AiCode::claude_failed:
        case AiCode::claude_start_failed:
        case AiCode::claude_prompt_failed:
        case AiCode::codex_start_failed:
        case AiCode::codex_prompt_failed:
        case AiCode::workdir_failed:
        case AiCode::codex_chat_failed:
        case AiCode::image_refused:
        case AiCode::image_failed:
        case AiCode::image_folder_failed:
        case AiCode::image_save_failed: return {"detail"};
        case AiCode::codex_model_unsupported: return {"model"};
        case AiCode::ai_unknown: return {"ai"};
        case AiCode::task_unsupported: return {"ai", "task"};
        case AiCode::place_unknown: return {"place"};
        case AiCode::copy_path_invalid: return {"path"};
        default: return {};
    }
}

}  // namespace

std::string_view ai_code_name(AiCode code) {
    const auto index = static_cast<std::size_t>(code);
    // A value outside the table reads as "unexpected".
    return index < code_names.size() ? code_names[index] : code_names[0];
}

AiError AiError::of(AiCode code) {
    std::map<std::string, std::string> values;
    for (auto& key : carried_keys(code)) values.emplace(std::move(key), std::string());
    return AiError(code, std::move(values));
}

AiError AiError::with_detail(AiCode code, std::string detail) {
    auto error = of(code);
    // The text is dropped when the code carries no detail: with_detail(AiCode::stopped, "x") has
    // no values at all.
    if (auto found = error.values_.find("detail"); found != error.values_.end()) found->second = std::move(detail);
    return error;
}

AiError AiError::model_unsupported(std::string model) {
    auto error = of(AiCode::codex_model_unsupported);
    error.values_["model"] = std::move(model);
    return error;
}

AiError AiError::ai_unknown(std::string ai) {
    auto error = of(AiCode::ai_unknown);
    error.values_["ai"] = std::move(ai);
    return error;
}

AiError AiError::task_unsupported(std::string ai, std::string task) {
    auto error = of(AiCode::task_unsupported);
    error.values_["ai"] = std::move(ai);
    error.values_["task"] = std::move(task);
    return error;
}

AiError AiError::place_unknown(std::string place) {
    auto error = of(AiCode::place_unknown);
    error.values_["place"] = std::move(place);
    return error;
}

AiError AiError::copy_path_invalid(std::string path) {
    auto error = of(AiCode::copy_path_invalid);
    error.values_["path"] = std::move(path);
    return error;
}

std::string AiError::text() const {
    // The replace handler writes U+FFFD where bytes are not UTF-8. The strict default would throw,
    // and the report of one failure would end in another.
    return nlohmann::json(*this).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void to_json(nlohmann::json& json, const AiError& error) {
    json = nlohmann::json::object();
    json["code"] = ai_code_name(error.code());
    // No carried key is called "code", so the loop cannot overwrite the name. Task "image" refused
    // for "claude" gives {"ai":"claude","code":"task_unsupported","task":"image"}.
    for (const auto& [key, value] : error.values()) json[key] = value;
}

}  // namespace quill::tollan::run
