#include "src/files/file_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/fs/atomic_write.h"
#include "platform/fs/posix_file.h"
#include "platform/fs/private_folders.h"
#include "platform/fs/system_error.h"
#include "platform/fs/utf8.h"
#include "platform/result/try.h"
#include "src/files/path_rule.h"

namespace quill::files {

namespace fs = std::filesystem;
using quill::fs::FileHandle;
using quill::fs::is_valid_utf8;
using quill::fs::system_error_text;
using quill::fs::to_utf8_lossy;
using quill::fs::write_atomically;

namespace {

std::string failure(std::string_view operation, const std::string& path, const std::string& reason) {
    return std::string(operation) + " failed for " + path + ": " + reason;
}

std::expected<void, std::string> create_parent_folders(const fs::path& target) {
    const fs::path parent = target.parent_path();
    if (auto error = quill::fs::create_private_folders(parent)) {
        return std::unexpected(failure("mkdir -p", parent.string(), system_error_text(error.value())));
    }
    return {};
}

constexpr const char* not_a_regular_file = "not a regular file";

std::string too_large(std::string_view what, std::size_t limit) {
    return std::string(what) + " larger than " + std::to_string(limit / (1024 * 1024)) + " MiB refused";
}

// Opens without blocking, then refuses anything but a regular file: a FIFO or device
// planted in .quill/ would otherwise hold the main thread until something opened its
// other end. A folder keeps the system's own "Is a directory". A file with a second name
// may be the same file as one outside .quill/, and so may a file reached by a path that
// changed after it was checked: neither is read or appended to.
std::expected<FileHandle, std::string> open_regular(const fs::path& path, int flags) {
    auto file = FileHandle::open(path, flags | O_NONBLOCK, quill::fs::private_file_mode);
    if (!file) return std::unexpected(system_error_text(file.error()));
    struct stat info {};
    if (::fstat(file->fd(), &info) != 0) return std::unexpected(system_error_text(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(system_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file);
    if (info.st_nlink > 1) return std::unexpected("a file with more than one hard link refused");
    if (!opened_inside_page_folder(file->fd())) return std::unexpected("file outside .quill refused");
    return std::move(*file);
}

// Something other than a regular file or a folder stands at the path.
bool is_special_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// Appends the whole file to `out`, read straight into it: the size is known up front, and
// a file that grows meanwhile is read to its end all the same.
std::expected<void, std::string> append_whole(const fs::path& path, std::string& out) {
    const auto file = QUILL_TRY(open_regular(path, O_RDONLY));
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) return std::unexpected(system_error_text(errno));
    if (static_cast<std::uintmax_t>(info.st_size) > max_file_bytes) {
        return std::unexpected(too_large("file", max_file_bytes));
    }
    const std::size_t start = out.size();
    std::size_t filled = start;
    out.resize(start + static_cast<std::size_t>(info.st_size) + 1);
    for (;;) {
        if (filled - start > max_file_bytes) {
            out.resize(start);
            return std::unexpected(too_large("file", max_file_bytes));
        }
        if (filled == out.size()) out.resize(out.size() + 64 * 1024);
        const ssize_t got = ::read(file.fd(), out.data() + filled, out.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            out.resize(start);
            return std::unexpected(system_error_text(errno));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    out.resize(filled);
    return {};
}

std::expected<std::string, std::string> read_whole(const fs::path& path) {
    std::string content;
    QUILL_TRY(append_whole(path, content));
    return content;
}

// Whether the file's last byte is something other than a line feed; false when the
// file is missing, empty, unreadable or not a regular file, since then there is no line
// to finish.
bool ends_without_line_feed(const fs::path& path) {
    const auto file = open_regular(path, O_RDONLY);
    struct stat info {};
    if (!file || ::fstat(file->fd(), &info) != 0 || info.st_size <= 0) return false;
    char last = '\n';
    return ::pread(file->fd(), &last, 1, info.st_size - 1) == 1 && last != '\n';
}

}  // namespace

std::expected<bool, std::string> fs_exists(const std::string& path) {
    const auto resolved = QUILL_TRY(resolve_page_path(path));
    struct stat info {};
    return ::stat(resolved.c_str(), &info) == 0;
}

std::expected<std::vector<std::string>, std::string> fs_list_dir(const std::string& path) {
    const auto resolved = QUILL_TRY(resolve_page_path(path));
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0) return std::vector<std::string>{};

    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(resolved.c_str()), &::closedir);
    if (!folder) return std::unexpected(failure("readdir", path, system_error_text(errno)));
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (entry == nullptr) {
            if (errno != 0) return std::unexpected(failure("readdir entry", path, system_error_text(errno)));
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !is_valid_utf8(name)) continue;
        names.emplace_back(name);
    }
}

std::expected<std::string, std::string> fs_read_text(const std::string& path) {
    const auto resolved = QUILL_TRY(resolve_page_path(path));
    auto content = read_whole(resolved);
    if (!content) return std::unexpected(failure("read", path, content.error()));
    if (!is_valid_utf8(*content)) return std::unexpected(failure("read", path, "stream did not contain valid UTF-8"));
    return std::move(*content);
}

// Each file is read straight onto the end of the answer, sized beforehand, with no copy of its own.
std::expected<std::string, std::string> fs_read_texts(const std::vector<std::string>& paths) {
    std::vector<fs::path> resolved;
    std::size_t total = paths.size();
    for (const auto& path : paths) {
        resolved.push_back(QUILL_TRY(resolve_page_path(path)));
        struct stat info {};
        if (::stat(resolved.back().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            total += std::min(static_cast<std::size_t>(info.st_size), max_file_bytes);
        }
    }
    std::string joined;
    joined.reserve(std::min(total, max_joined_bytes));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) joined.push_back('\x1e');
        const std::size_t start = joined.size();
        if (auto read = append_whole(resolved[i], joined); !read) {
            return std::unexpected(failure("read", paths[i], read.error()));
        }
        if (joined.size() > max_joined_bytes) {
            return std::unexpected(failure("read", paths[i], too_large("files read at once", max_joined_bytes)));
        }
        if (!is_valid_utf8(std::string_view(joined).substr(start))) {
            return std::unexpected(failure("read", paths[i], "stream did not contain valid UTF-8"));
        }
    }
    return joined;
}

std::expected<std::string, std::string> fs_read_text_lenient(const std::string& path) {
    const auto resolved = QUILL_TRY(resolve_page_path(path));
    auto content = read_whole(resolved);
    if (!content) return std::unexpected(failure("read", path, content.error()));
    if (is_valid_utf8(*content)) return std::move(*content);
    return to_utf8_lossy(*content);
}

std::expected<void, std::string> fs_copy_file(const std::string& path, const std::string& target) {
    const auto from = QUILL_TRY(resolve_page_path(path));
    const auto to = QUILL_TRY(resolve_page_path(target));
    const auto content = read_whole(from);
    if (!content) return std::unexpected(failure("copy", path, content.error()));
    QUILL_TRY(create_parent_folders(to));
    if (is_special_file(to)) return std::unexpected(failure("copy", target, not_a_regular_file));
    if (auto written = write_atomically(to, *content); !written) {
        return std::unexpected(failure("copy", target, system_error_text(written.error())));
    }
    return {};
}

std::expected<void, std::string> fs_write_text(const std::string& path, const std::string& content, bool executable) {
    const auto resolved = QUILL_TRY(resolve_page_path(path));
    if (content.size() > max_file_bytes)
        return std::unexpected(failure("write", path, too_large("text", max_file_bytes)));
    QUILL_TRY(create_parent_folders(resolved));
    if (is_special_file(resolved)) return std::unexpected(failure("write", path, not_a_regular_file));
    if (auto written = write_atomically(resolved, content); !written) {
        return std::unexpected(failure("write", path, system_error_text(written.error())));
    }
    if (!executable) return {};
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0) return std::unexpected(failure("stat", path, system_error_text(errno)));
    if (::chmod(resolved.c_str(), quill::fs::private_program_mode) != 0) {
        return std::unexpected(failure("chmod", path, system_error_text(errno)));
    }
    return {};
}

std::expected<void, std::string> fs_append_text(const std::string& path, const std::string& content) {
    const auto resolved = QUILL_TRY(resolve_page_path(path));
    if (content.size() > max_file_bytes)
        return std::unexpected(failure("append", path, too_large("text", max_file_bytes)));
    QUILL_TRY(create_parent_folders(resolved));

    // Checked first: a FIFO without a reader would fail to open with a less telling error.
    if (is_special_file(resolved)) return std::unexpected(failure("open", path, not_a_regular_file));
    const auto file = open_regular(resolved, O_WRONLY | O_APPEND | O_CREAT);
    if (!file) return std::unexpected(failure("open", path, file.error()));

    // A record line must never be glued onto a last line that lost its line feed
    // (for example in a crash), so such a line is finished first.
    const bool is_whole_line = !content.empty() && content.back() == '\n' && content.front() != '\n';
    const std::string text = is_whole_line && ends_without_line_feed(resolved) ? "\n" + content : content;

    if (auto written = file->write_all(text); !written) {
        return std::unexpected(failure("append", path, system_error_text(written.error())));
    }
    return {};
}

}  // namespace quill::files
