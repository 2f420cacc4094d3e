#pragma once
// The job runner's picture: one `codex exec` run whose picture is recovered from Codex's
// own files and filed in the image store under the hash of its bytes.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "platform/runtime/runtime.h"
#include "tollan/run/codex_exec_lines.h"
#include "tollan/run/codex_status.h"
#include "tollan/run/error.h"
#include "tollan/run/event_sink.h"
#include "tollan/run/image_store.h"
#include "tollan/run/runs.h"

namespace quill::tollan::run::codex_cli {

struct GenerateRequest {
    std::string prompt;
    std::string run_id;
    // Content names of pictures in the image store to hand Codex as references.
    std::optional<std::vector<std::string>> references;
    bool operator==(const GenerateRequest&) const = default;
};

// Time limits of the job; the tests shorten them.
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

// 1 to 64 ASCII letters, digits and `-`.
std::expected<std::string, AiError> run_folder_name(std::string_view run_id);

}  // namespace quill::tollan::run::codex_cli
