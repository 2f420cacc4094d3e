#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::backup {

// Writes a backup file into the Downloads folder of the home folder (`HOME`, else
// `USERPROFILE`) and answers its full path. `file_name` must be a plain file name.
std::expected<std::string, std::string> backup_export(const std::string& file_name, const std::string& content);

// The folder backups are written to: Downloads in the home folder, when there is one.
std::optional<std::filesystem::path> downloads_folder();

}  // namespace quill::backup
