#pragma once
// AiError: the one form in which a job's failure reaches the caller of `run`, and the
// `problem` of a status result. Written as JSON it is an object with `code` and the
// values its code carries, every one a string; as text its keys are in alphabetical order.

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill::tollan::run {

// In the order of the registry's `errors` list.
enum class AiCode {
    unexpected,
    stopped,
    claude_cli_missing,
    claude_logged_out,
    claude_not_found,
    claude_login_expired,
    claude_usage_limit,
    claude_failed,
    claude_exited,
    claude_start_failed,
    claude_prompt_failed,
    codex_cli_missing,
    codex_logged_out,
    codex_version_unreadable,
    codex_login_expired,
    codex_not_found,
    codex_start_failed,
    codex_prompt_failed,
    workdir_failed,
    codex_model_unsupported,
    codex_chat_turn_failed,
    codex_chat_failed,
    codex_chat_no_reply,
    codex_usage_limit,
    codex_image_free_plan,
    image_refused,
    image_timed_out,
    image_not_made,
    image_codex_error,
    image_failed,
    image_folder_failed,
    image_save_failed,
    image_not_found,
    image_ref_invalid,
    image_unreadable,
    image_too_large,
    image_type_unsupported,
    run_id_invalid,
    ai_unknown,
    task_unsupported,
    place_unknown,
    copy_path_invalid,
};

inline constexpr std::size_t ai_code_count = 42;

std::string_view ai_code_name(AiCode code);

class AiError {
public:
    // The constructors fill exactly the keys the code carries; a value not given is "".
    static AiError of(AiCode code);
    static AiError with_detail(AiCode code, std::string detail);
    static AiError unexpected(std::string detail) { return with_detail(AiCode::unexpected, std::move(detail)); }
    static AiError model_unsupported(std::string model);
    static AiError ai_unknown(std::string ai);
    static AiError task_unsupported(std::string ai, std::string task);
    static AiError place_unknown(std::string place);
    static AiError copy_path_invalid(std::string path);

    AiCode code() const { return code_; }
    // The carried values by key; empty for codes that carry nothing.
    const std::map<std::string, std::string>& values() const { return values_; }

    // Compact, keys in alphabetical order.
    std::string text() const;

    bool operator==(const AiError&) const = default;

private:
    AiError(AiCode code, std::map<std::string, std::string> values) : code_(code), values_(std::move(values)) {}
    AiCode code_;
    std::map<std::string, std::string> values_;
};

void to_json(nlohmann::json& json, const AiError& error);

}  // namespace quill::tollan::run
