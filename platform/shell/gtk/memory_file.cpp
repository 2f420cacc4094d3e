/*
 * Writes bytes into a sealed memory file, reads such a file back, and unpacks the message that
 * carries one. A receiver takes its descriptor from tokened_file, sizes a buffer to the file and
 * fills it with read_memory_file.
 */
#include "memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace quill::shell {

int sealed_memory_file(std::string_view bytes) {
    const int fd = ::memfd_create("quill-message", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The seals go on last, since F_SEAL_WRITE would make the writes above fail.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool read_memory_file(int fd, std::span<char> into) {
    for (std::size_t done = 0; done < into.size();) {
        // The explicit offset makes reading start at byte 0, although writing left the file
        // position, which a passed descriptor shares, at the end.
        const ssize_t got = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<TokenedFile> tokened_file(GVariant* parameters, GUnixFDList* files) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) || !files ||
        g_unix_fd_list_get_length(files) != 1) {
        return std::nullopt;
    }
    const char* token = nullptr;
    // This borrows the text from the parameters; the returned struct copies it into its own
    // string.
    g_variant_get(parameters, "(&s)", &token);
    // The list hands out a duplicate, which stays open after the message and its list are gone.
    const int fd = g_unix_fd_list_get(files, 0, nullptr);
    if (fd < 0) return std::nullopt;
    return TokenedFile{.token = token, .fd = fd};
}

}  // namespace quill::shell
