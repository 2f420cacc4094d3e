#pragma once
// The per-user application data folder: the system's per-user data folder joined with
// the bundle identifier.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill::shell {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
std::optional<std::string> process_env(std::string_view name);

// Linux: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
// macOS: $HOME/Library/Application Support.
std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier,
                                                               const EnvLookup& env = process_env);

}  // namespace quill::shell
