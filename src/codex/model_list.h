#pragma once
// The models the installed Codex offers, asked of the tool itself for each run that
// needs them (`codex debug models`), with the choice functions of the tool manager.

#include <chrono>
#include <filesystem>
#include <vector>

#include <asio/awaitable.hpp>

#include "tollan/core/codex_models.h"

namespace quill::codex {

using tollan::CodexModel;

// Runs on the caller's strand; anything but a catalogue within `limit` from a tool
// that exits with status 0 gives no models.
asio::awaitable<std::vector<CodexModel>> list_models(
    const std::filesystem::path& program, std::chrono::steady_clock::duration limit = std::chrono::seconds(20));

}  // namespace quill::codex
