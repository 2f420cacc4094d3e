/*
 * Writes the page extension's image as a shared library into a new folder under the user's runtime
 * directory and returns that folder's path. The order matters: the base folder is made first, then
 * a uniquely named one inside it, then the file is written relative to the opened folder, closed,
 * and checked by opening it again. A failure while writing or checking removes what was made.
 */
#include "page_extension_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/fs/posix_file.h"
#include "platform/fs/system_error.h"

namespace quill::shell {

namespace {

constexpr const char* file_name = "libquill-page.so";

// The written file, opened again without following a link or waiting on a FIFO: a regular
// file of its own of exactly the extension's size.
std::expected<void, std::string> check_written(const fs::FileHandle& folder, std::string_view image) {
    auto file = fs::FileHandle::open_at(folder, file_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!file) return std::unexpected(fs::system_error_text(file.error()));
    struct stat info {};
    if (::fstat(file->fd(), &info) != 0) return std::unexpected(fs::system_error_text(errno));
    // A link count other than 1 means the file has a second name, or none any more; a different
    // size means the content is not the image just written.
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || static_cast<std::size_t>(info.st_size) != image.size()) {
        return std::unexpected("it is not the file just written");
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> page_extension_folder(std::string_view identifier) {
    const std::string_view image = page_extension_image();
    const std::filesystem::path base = std::filesystem::path(g_get_user_runtime_dir()) / identifier;
    std::error_code error;
    // Folders that already exist are no error, so later runs share this base.
    std::filesystem::create_directories(base, error);
    if (error) return std::unexpected("cannot make " + base.string() + ": " + error.message());
    // A new folder, mode 0700, that nobody else can have filled.
    std::string made = (base / "page-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so from here on the string holds the folder's real
    // name.
    if (::mkdtemp(made.data()) == nullptr) {
        return std::unexpected("cannot make a folder in " + base.string() + ": " + fs::system_error_text(errno));
    }
    auto folder = fs::FileHandle::open(made, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!folder) return std::unexpected("cannot open " + made + ": " + fs::system_error_text(folder.error()));
    // Every failure once the folder is open goes through here, so no half-written library is left
    // for a later load.
    const auto failed = [&](const std::string& reason) {
        remove_page_extension_folder(made);
        return std::unexpected("cannot write the extension into " + made + ": " + reason);
    };
    {
        // O_EXCL makes the open fail if the name already exists, so the image cannot end up in a
        // file placed there earlier.
        auto file = fs::FileHandle::open_at(*folder, file_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (!file) return failed(fs::system_error_text(file.error()));
        if (auto written = file->write_all(image); !written) return failed(fs::system_error_text(written.error()));
        // Closing is checked as well, because some file systems report a failed write only then.
        if (auto closed = file->close(); !closed) return failed(fs::system_error_text(closed.error()));
    }
    if (auto checked = check_written(*folder, image); !checked) return failed(checked.error());
    return made;
}

// The file goes first because rmdir removes only empty folders. Results are ignored: a missing
// folder does no harm, and one holding other files stays.
void remove_page_extension_folder(const std::string& folder) {
    ::unlink((std::filesystem::path(folder) / file_name).c_str());
    ::rmdir(folder.c_str());
}

}  // namespace quill::shell
