/*
 * Wraps a POSIX descriptor in a move-only style of ownership, where -1 marks a handle that owns
 * nothing. Failures come back as errno values, and the destructor closes whatever is still open.
 */
#include "platform/fs/posix_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace quill::fs {

// O_CLOEXEC is added to the caller's flags, so programs started later do not inherit the
// descriptor.
std::expected<FileHandle, int> FileHandle::open(const std::filesystem::path& path, int flags, int mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno);
    return FileHandle(fd);
}

// A relative name is looked up from the open folder, so the lookup still reaches that folder if it
// is renamed.
std::expected<FileHandle, int> FileHandle::open_at(const FileHandle& folder, const char* name, int flags, int mode) {
    const int fd = ::openat(folder.fd(), name, flags | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno);
    return FileHandle(fd);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

// Cannot report a failed close; a writer that needs to know calls close() first.
FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, int> FileHandle::write_all(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, int> FileHandle::sync() const {
    if (::fsync(fd_) != 0) return std::unexpected(errno);
    return {};
}

// The handle lets go before the result is known, so even after a failure the destructor does not
// close a number that may have been reused.
std::expected<void, int> FileHandle::close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(errno);
    return {};
}

}  // namespace quill::fs
