#pragma once
// The job runner's Codex jobs besides chat: a picture (one `codex exec` run whose
// picture is recovered from Codex's own files and filed in the image store under the
// hash of its bytes), the tool's status (present, signed in with ChatGPT, of a readable
// version) and the account's usage limits (asked of a short-lived app server). Also the
// text tests the chat shares: a sign-in that is gone, a usage limit reached.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "tollan/core/codex_image.h"
#include "tollan/core/codex_models.h"
#include "tollan/run/error.h"
#include "tollan/run/event_sink.h"
#include "tollan/run/runs.h"

namespace quill::tollan::run::codex_cli {

struct GenerateRequest {
    std::string prompt;
    std::string run_id;
    // Content names of pictures in the image store to hand Codex as references.
    std::optional<std::vector<std::string>> references;
    bool operator==(const GenerateRequest&) const = default;
};

struct GenerateResult {
    std::string image;  // the content name: 64 lower-case hexadecimal digits
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string model;
    bool operator==(const GenerateResult&) const = default;
};
void to_json(nlohmann::json& json, const GenerateResult& result);

enum class Stage { preparing, generating, thinking, drawing, finishing };
std::string_view stage_name(Stage stage);
// {"kind":"stage","stage":…}
std::string stage_message(Stage stage);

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

// Time limits of the jobs; the tests shorten them.
inline constexpr std::chrono::milliseconds status_limit{20'000};
inline constexpr std::chrono::milliseconds limits_limit{15'000};
struct PictureLimits {
    std::chrono::steady_clock::duration overall = std::chrono::seconds(600);
    std::chrono::milliseconds status = status_limit;
};

// The picture job. `folder` is the run's own folder (made here, removed by the caller);
// `images` the image store.
asio::awaitable<std::expected<GenerateResult, AiError>> generate(runtime::Runtime& runtime, GenerateRequest request,
                                                                 std::filesystem::path folder,
                                                                 std::filesystem::path images, const AiRuns& runs,
                                                                 EventSink sink, PictureLimits limits = {});

// Blocking: run it on the blocking pool. Each query of the tool that passes `limit` is
// killed with its tree and read as unanswered. Fails only without the host's tool manager.
std::expected<IllustrationStatus, AiError> status(std::chrono::milliseconds limit = status_limit);

// None when Codex is missing or the app server gives no answer in time.
asio::awaitable<std::expected<std::optional<CodexLimits>, AiError>> read_limits(
    runtime::Runtime& runtime, std::filesystem::path workdir, std::chrono::milliseconds limit = limits_limit);

// 1 to 64 ASCII letters, digits and `-`.
std::expected<std::string, AiError> run_folder_name(std::string_view run_id);

std::expected<GenerateResult, AiError> store_image(const std::filesystem::path& folder, const Bytes& bytes,
                                                   std::string model);

struct StoredPicture {
    std::filesystem::path path;
    std::string media_type;
    bool operator==(const StoredPicture&) const = default;
};
// The stored picture of a content name (64 hexadecimal digits in either case).
std::expected<StoredPicture, AiError> stored_path(const std::filesystem::path& folder, std::string_view name);

struct ImageInfo {
    std::string extension;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageInfo&) const = default;
};
ImageInfo image_info(const Bytes& bytes);

// `-i` and the stored path of each reference, in order; the first failure wins.
std::expected<std::vector<std::string>, AiError> reference_args(const std::filesystem::path& images,
                                                                const std::vector<std::string>& references);

namespace exec {
struct ThreadStarted {
    std::string thread_id;
    bool operator==(const ThreadStarted&) const = default;
};
struct StageReached {
    Stage stage;
    bool operator==(const StageReached&) const = default;
};
struct Failure {
    std::optional<std::string> message;
    bool operator==(const Failure&) const = default;
};
}  // namespace exec
using ExecEvent = std::variant<exec::ThreadStarted, exec::StageReached, exec::Failure>;
std::optional<ExecEvent> parse_event_line(std::string_view line);

// Three numbers of the first word that holds a dot.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> parse_version(std::string_view text);
bool logged_in_with_chatgpt(std::string_view text);
std::optional<CodexLimits> parse_limits(const nlohmann::json& result);

// What a picture run's session log says about a run without a picture, if anything.
std::optional<AiError> classify_failure(std::string_view session_text);
// None: no failure seen; a failure with or without its message.
using RecordedFailure = std::optional<std::optional<std::string>>;
AiError not_made(const RecordedFailure& failure, std::string_view errors);

bool login_gone(std::string_view text);
bool usage_limited(std::string_view text);

// None when the tool manager has no `codex`; fails without the host's tool manager.
std::expected<std::optional<std::filesystem::path>, AiError> find_codex_path();

}  // namespace quill::tollan::run::codex_cli
