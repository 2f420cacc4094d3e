/*
 * Streams a gzip-compressed tar through libarchive and writes its folders and regular files below
 * a target folder. The loop in unpack_tar_gz takes each header through the same order: Budget
 * counts it, safe_join checks and places its name, links are dropped, and then a folder is made or
 * copy_file_entry writes the data. One Budget lives for the whole unpack and is consulted again
 * for each data block, so a header that understates its size is still caught. The first failure
 * ends the loop, and files already written stay on disk.
 */
#include "unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace quill::archive {
namespace fs = std::filesystem;

namespace {

// The error number is taken by value at the call, so building the text cannot disturb the errno
// being reported.
std::string failed(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

std::string failed(const fs::path& path, const std::error_code& error) {
    return path.string() + ": " + error.message();
}

struct ArchiveCloser {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};

// write may take fewer bytes than asked, so the loop moves on by what was taken and stops when
// nothing is left. An interrupted call is repeated with the same bytes. A size of zero succeeds
// without a system call.
std::expected<void, std::string> write_all(int fd, const void* data, std::size_t size, const fs::path& path) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return std::unexpected(failed(path, errno));
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return {};
}

// What the unpack has used of its bounds so far.
class Budget {
public:
    // Both the reader and the bounds are borrowed and must outlive this object.
    Budget(struct archive* reader, const Bounds& bounds) : reader_(reader), bounds_(bounds) {}

    // A length announced past the bound fails before the entry is read, whether it
    // would be written or skipped.
    std::expected<void, std::string> count_entry(struct archive_entry* entry) {
        // Counts links and other skipped entries too, since the caller asks before looking at the
        // type. With a bound of 10000, entry 10001 is the first to fail.
        if (++entries_ > bounds_.max_entries) {
            return std::unexpected("package: more than " + std::to_string(bounds_.max_entries) + " entries");
        }
        // The announced size is only tested here, not added to files_; copy_file_entry adds the
        // length really reached, so a file is not charged twice.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
            return file_extent(static_cast<std::uint64_t>(archive_entry_size(entry)));
        }
        return inflated();
    }
    // A file now reaching `extent` bytes, beyond the files finished before it.
    std::expected<void, std::string> file_extent(std::uint64_t extent) {
        // Written as a subtraction because files_ + extent could wrap around; the first test keeps
        // the subtraction from going below zero. With a bound of 100 and 70 bytes finished, an
        // extent of 30 passes (70 > 70 is false) and 40 fails (70 > 60).
        if (extent > bounds_.max_bytes || files_ > bounds_.max_bytes - extent) return too_large();
        return inflated();
    }
    // Call once per file, after its last block: file_extent takes the running length of the
    // current file, and files_ holds just the finished ones.
    void file_done(std::uint64_t extent) { files_ += extent; }

private:
    std::expected<void, std::string> inflated() const {
        // Filter 0 is the end of the filter chain nearest the reader, so this is the count of
        // bytes after gzip decompression, tar headers and padding included.
        const auto read = archive_filter_bytes(reader_, 0);
        if (read > 0 && static_cast<std::uint64_t>(read) > bounds_.max_bytes) return too_large();
        return {};
    }
    std::unexpected<std::string> too_large() const {
        return std::unexpected("package: the unpacked contents pass " + std::to_string(bounds_.max_bytes) + " bytes");
    }

    struct archive* reader_;
    const Bounds& bounds_;
    std::uint64_t entries_ = 0;
    std::uint64_t files_ = 0;
};

// Writes the data of the entry whose header was read last, so it must run before the next header
// is read. A path that occurs twice in the package is truncated and ends with the later content.
std::expected<void, std::string> copy_file_entry(struct archive* reader, const fs::path& path, Budget& budget) {
    // O_NOFOLLOW: a link that is already there (it cannot come from this package) is
    // never written through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return std::unexpected(failed(path, errno));
    std::expected<void, std::string> outcome;
    std::uint64_t extent = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        // libarchive's codes are negative and grow worse downwards, so a warning passes and its
        // block is still written; only failed and fatal reads stop the copy.
        if (status < ARCHIVE_WARN) {
            outcome = std::unexpected(std::string("package: ") + archive_error_string(reader));
            break;
        }
        // Counted at the block's end, so a sparse file's holes count as well.
        extent = std::max(extent, static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0)) + size);
        if (outcome = budget.file_extent(extent); !outcome) break;
        // Each block carries its own offset, and in a sparse file the next one may start past the
        // end of the last. Seeking there leaves the gap as a hole that reads as zeros.
        if (::lseek(fd, offset, SEEK_SET) < 0) {
            outcome = std::unexpected(failed(path, errno));
            break;
        }
        if (auto written = write_all(fd, block, size, path); !written) {
            outcome = std::move(written);
            break;
        }
    }
    // close can report a write error that was held back, so it counts as a failure, but it does
    // not replace an earlier one.
    if (::close(fd) != 0 && outcome) outcome = std::unexpected(failed(path, errno));
    budget.file_done(extent);
    return outcome;
}

}  // namespace

// Checks part by part because path's /= would drop the base when given an absolute part. Onto
// "/opt", "tool/./bin/" gives "/opt/tool/bin", while "a/../b" fails even though it would end up
// inside. An empty relative path gives the base itself.
std::expected<fs::path, std::string> safe_join(const fs::path& base, const std::string& relative) {
    fs::path joined = base;
    for (const auto& part : fs::path(relative)) {
        if (part == ".") continue;
        if (part.empty() && !joined.empty()) continue;  // the empty part after a trailing slash
        if (part == ".." || part.has_root_name() || part.has_root_directory() || part.empty()) {
            return std::unexpected("unsafe path in the package: " + relative);
        }
        joined /= part;
    }
    return joined;
}

// Replaces the whole mode instead of adding bits, so set-user-ID and similar bits are cleared and
// the umask that applied when the file was created has no effect.
std::expected<void, std::string> set_executable(const fs::path& path, bool executable) {
    std::error_code error;
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644), fs::perm_options::replace, error);
    if (error) return std::unexpected(failed(path, error));
    return {};
}

std::expected<void, std::string> unpack_tar_gz(const fs::path& package, const fs::path& target, const Bounds& bounds) {
    const int fd = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(failed(package, errno));

    std::unique_ptr<struct archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    const auto read_error = [&] {
        return std::unexpected(std::string("package: ") + archive_error_string(reader.get()));
    };
    // libarchive does not close a descriptor opened this way, so closing it stays with this
    // function on each path out.
    if (archive_read_open_fd(reader.get(), fd, 65536) != ARCHIVE_OK) {
        auto error = read_error();
        ::close(fd);
        return error;
    }
    std::expected<void, std::string> outcome;
    Budget budget(reader.get(), bounds);
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            outcome = read_error();
            break;
        }
        // Skipped entries are inflated too, so they count against the bounds as well.
        if (outcome = budget.count_entry(entry); !outcome) break;
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr) {
            outcome = read_error();
            break;
        }
        // Runs before the link test, so a link with an unsafe name fails the unpack instead of
        // being skipped.
        auto path = safe_join(target, name);
        if (!path) {
            outcome = std::unexpected(path.error());
            break;
        }
        // Hard links are their own kind of entry whatever type the header claims.
        if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) continue;
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            std::error_code error;
            fs::create_directories(*path, error);
            if (error) {
                outcome = std::unexpected(failed(*path, error));
                break;
            }
        } else if (type == AE_IFREG) {
            const bool executable = (archive_entry_perm(entry) & 0111) != 0;
            std::error_code error;
            // A package may list a file without listing its folder first; a folder that already
            // exists is no error.
            fs::create_directories(path->parent_path(), error);
            if (error) {
                outcome = std::unexpected(failed(path->parent_path(), error));
                break;
            }
            if (outcome = copy_file_entry(reader.get(), *path, budget); !outcome) break;
            // Comes after the copy because the header's execute bits decide the final mode, which
            // open was not given.
            if (outcome = set_executable(*path, executable); !outcome) break;
        }
    }
    ::close(fd);
    return outcome;
}

}  // namespace quill::archive
