#include "platform/fs/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fs/posix_file.h"
#include "platform/fs/private_folders.h"

namespace quill::fs {

namespace {

// The longest file name the file systems we write to take.
constexpr std::size_t name_max = 255;

// A dot, the file name, ".tmp-" and the process id; for a name so long that this would
// not fit, the file name is shortened, so every name that can be written has a sibling.
std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
    const std::string suffix = ".tmp-" + std::to_string(::getpid());
    std::string name = target.filename().string();
    if (1 + name.size() + suffix.size() > name_max) name.resize(name_max - 1 - suffix.size());
    return target.parent_path() / ("." + name + suffix);
}

std::expected<void, int> write_synced(const std::filesystem::path& path, std::string_view content) {
    auto file = FileHandle::open(path, O_WRONLY | O_CREAT | O_TRUNC, private_file_mode);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write_all(content); !written) return written;
    if (auto synced = file->sync(); !synced) return synced;
    return file->close();
}

}  // namespace

std::expected<void, int> write_atomically(const std::filesystem::path& target, std::string_view content) {
    const std::filesystem::path temporary = temporary_sibling(target);
    auto written = write_synced(temporary, content);
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0) written = std::unexpected(errno);
    // Never fall back to writing the target directly: on a full disk that would
    // truncate a good file and leave it half written.
    if (!written) ::unlink(temporary.c_str());
    return written;
}

}  // namespace quill::fs
