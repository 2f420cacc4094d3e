#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::backup {

// The largest backup written, or read back to see whether it is ours.
inline constexpr std::size_t max_backup_bytes = 256 * 1024 * 1024;

// Writes a backup file into the Downloads folder of the home folder (`HOME`, else
// `USERPROFILE`) and answers its full path. `file_name` must be a backup's own name, and a
// file already of that name is replaced only when it is an earlier backup.
std::expected<std::string, std::string> backup_export(const std::string& file_name, const std::string& content);

// The folder backups are written to: Downloads in the home folder, when there is one.
std::optional<std::filesystem::path> downloads_folder();

}  // namespace quill::backup
