#pragma once
// One job of the runner: the job as the caller gives it, the check against the registry,
// the dispatch to the adapter of its AI, and the conversion of what the adapter answers
// into one JSON value.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "tollan/core/codex_models.h"
#include "tollan/run/chat.h"
#include "tollan/run/claude_cli.h"
#include "tollan/run/codex_limits.h"
#include "tollan/run/codex_picture.h"
#include "tollan/run/error.h"
#include "tollan/run/event_sink.h"
#include "tollan/run/runs.h"

namespace quill::tollan::run::job {

struct Text {
    std::string ai;
    ChatRequest request;
    bool operator==(const Text&) const = default;
};
struct Image {
    std::string ai;
    codex_cli::GenerateRequest request;
    bool operator==(const Image&) const = default;
};
struct Status {
    std::string ai;
    bool operator==(const Status&) const = default;
};
struct Models {
    std::string ai;
    bool operator==(const Models&) const = default;
};
struct Usage {
    std::string ai;
    bool operator==(const Usage&) const = default;
};
struct Stop {
    std::string run_id;
    bool operator==(const Stop&) const = default;
};
using Job = std::variant<Text, Image, Status, Models, Usage, Stop>;

// The object is tagged by its `task`; keys are exact, other keys skipped. A missing key
// or a value of the wrong type is refused with a text naming what was expected.
std::expected<Job, std::string> read_job(const nlohmann::json& value);
std::expected<codex_cli::GenerateRequest, std::string> read_generate_request(const nlohmann::json& value);

// "text", "image", "status", "models", "usage" or "stop".
std::string_view task_name(const Job& job);

// Where a job works: the place's folder and the image store.
struct Place {
    std::filesystem::path dir;
    std::filesystem::path images;
};

// The registry check; a stop passes without it.
std::expected<void, AiError> check(const Job& job);

// Limits the tests shorten.
struct Limits {
    claude_cli::ChatLimits claude_chat;
    std::chrono::milliseconds claude_status = claude_cli::status_limit;
};

asio::awaitable<std::expected<nlohmann::json, AiError>> dispatch(runtime::Runtime& runtime, Job job, const AiRuns& runs,
                                                                 Place place, EventSink sink, Limits limits = {});

// A folder of the run's own under `base`/codex, named by the run id and a random part, so
// that no other run ever works in it or removes it.
std::expected<std::filesystem::path, AiError> image_folder(const std::filesystem::path& base, std::string_view run_id);

std::expected<nlohmann::json, AiError> to_value(const std::optional<codex_cli::CodexLimits>& limits);
std::expected<nlohmann::json, AiError> to_value(const std::vector<CodexModel>& models);
std::expected<nlohmann::json, AiError> to_value(const claude_cli::AiStatus& status);
std::expected<nlohmann::json, AiError> to_value(const codex_cli::GenerateResult& result);
std::expected<nlohmann::json, AiError> to_value(const codex_cli::IllustrationStatus& status);
std::expected<nlohmann::json, AiError> to_value(const ChatResult& result);

}  // namespace quill::tollan::run::job
