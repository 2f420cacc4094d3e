#pragma once
// The data root: the one folder under which the application's native file work happens.
// Set once by the setup callback; until then a development fallback answers.

#include <expected>
#include <filesystem>
#include <string>

namespace quill::app {

// Creates the per-user data folder (the shell resolves it; its error arrives here) and
// stores it unless a data root is already stored, which then stays.
std::expected<void, std::string> init_data_root(const std::expected<std::filesystem::path, std::string>& app_data_dir);

// The stored data root, or else the nearest ancestor of the working directory holding a
// regular file package.json, searched afresh at every call. Ask at each use; never cache.
std::expected<std::filesystem::path, std::string> project_root();

}  // namespace quill::app
