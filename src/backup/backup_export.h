#pragma once

#include <expected>
#include <string>

namespace quill::backup {

// Writes a backup file into the Downloads folder of the home folder (`HOME`, else
// `USERPROFILE`) and answers its full path. `file_name` must be a plain file name.
std::expected<std::string, std::string> backup_export(const std::string& file_name, const std::string& content);

}  // namespace quill::backup
