#pragma once
// Folders and files only their owner may reach: the data root holds the learner's record and
// the signed-in session, so nothing the application creates there is open to other users.

#include <filesystem>
#include <system_error>

namespace quill::fs {

inline constexpr int private_folder_mode = 0700;
inline constexpr int private_file_mode = 0600;
inline constexpr int private_program_mode = 0700;

// Creates `folder` and each missing folder above it with the private mode; folders that
// exist are left as they are. Answers the first failure, or no error.
std::error_code create_private_folders(const std::filesystem::path& folder);

}  // namespace quill::fs
