#include "platform/fs/private_folders.h"

#include <sys/stat.h>
#include <cerrno>

namespace quill::fs {

std::error_code create_private_folders(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::error_code{} : std::error_code(ENOTDIR, std::generic_category());
    }
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto failed = create_private_folders(parent)) return failed;
    }
    // Another process may create it in between: an existing folder is what was wanted.
    if (::mkdir(folder.c_str(), private_folder_mode) != 0 && errno != EEXIST) {
        return {errno, std::generic_category()};
    }
    return {};
}

}  // namespace quill::fs
