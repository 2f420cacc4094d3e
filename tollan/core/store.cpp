/*
 * Keeps a tool's private copies on disk, one folder per version inside the tool folder. A version
 * is built in a staging folder, synced, stamped and then renamed into place, and lookups count
 * only folders that hold both the executable and the stamp, so an interrupted install is not taken
 * for a finished one. A separate ".checked" file carries the time of the last successful check in
 * its modification time. Nothing here locks: two calls that place or prune in the same tool folder
 * must be kept apart by the caller, which the install does with its slot.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "platform/archive/unpack.h"

namespace quill::tollan {
namespace fs = std::filesystem;

namespace {

std::string failed(const fs::path& path, const std::error_code& error) {
    return path.string() + ": " + error.message();
}
std::string failed(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// O_DIRECTORY makes the call fail if a folder was expected and something else is there, and
// O_NOFOLLOW refuses a link as the last path component.
std::expected<void, std::string> sync_path(const fs::path& path, bool folder) {
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(failed(path, errno));
    const bool synced = ::fsync(fd) == 0;
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!synced) return std::unexpected(failed(path, error));
    return {};
}

// Every file and folder below `root`, then `root` itself, reaches the disk.
std::expected<void, std::string> sync_tree(const fs::path& root) {
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        // symlink_status looks at the entry itself, so links are neither followed nor synced.
        const auto status = entry->symlink_status(error);
        if (error) break;
        if (fs::is_regular_file(status) || fs::is_directory(status)) {
            if (auto synced = sync_path(entry->path(), fs::is_directory(status)); !synced) return synced;
        }
    }
    if (error) return std::unexpected(failed(root, error));
    return sync_path(root, true);
}

std::expected<void, std::string> write_stamp(const fs::path& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(failed(path, errno));
    // A write that stores fewer bytes than asked counts as a failure, and fsync is then not
    // attempted.
    bool whole = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    whole = whole && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!whole) return std::unexpected(failed(path, error));
    return {};
}

// For cleanup only: a failure to delete must not replace the result or the error that the caller
// is about to return.
void remove_all_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}  // namespace

std::optional<Version> parse_version(const std::string& text) {
    const std::string trimmed = trim(text);
    Version version{};
    std::size_t start = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        const auto end = part < 2 ? trimmed.find('.', start) : trimmed.size();
        if (end == std::string::npos) return std::nullopt;
        std::string_view digits(trimmed.data() + start, end - start);
        // std::from_chars does not take a plus sign, so a single one is removed from each part
        // beforehand.
        if (digits.starts_with('+')) digits.remove_prefix(1);
        if (digits.empty()) return std::nullopt;
        const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), version[part]);
        if (error != std::errc() || stop != digits.data() + digits.size()) return std::nullopt;
        start = end + 1;
    }
    return version;
}

// Versions compare as numbers, so 1.10.0 is newer than 1.9.0 although it sorts earlier as text. A
// missing or unreadable tool folder means that nothing is installed.
std::optional<Installed> newest_installed(const fs::path& tool_folder, const std::string& executable) {
    std::error_code error;
    fs::directory_iterator entries(tool_folder, error);
    if (error) return std::nullopt;
    std::optional<Installed> newest;
    Version newest_version{};
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const std::string name = entries->path().filename().string();
        const auto version = parse_version(name);
        // parse_version ignores surrounding blanks, but a folder whose name carries them is not
        // one that belongs here, so such names are skipped.
        if (!version || name != trim(name)) continue;
        const fs::path program = entries->path() / executable;
        if (!is_file(program) || !is_file(entries->path() / completion_stamp)) continue;
        if (!newest || *version >= newest_version) {
            newest = Installed{name, program};
            newest_version = *version;
        }
    }
    return newest;
}

// A missing stamp means due. The limit is inclusive: a check exactly 86400 seconds (one day) ago
// is due again.
bool due(const fs::path& tool_folder, std::chrono::system_clock::time_point now) {
    std::error_code error;
    const auto stamped = fs::last_write_time(tool_folder / ".checked", error);
    if (error) return true;
    const auto checked =
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(stamped));
    // A stamp from the future, as after the clock was set back, would otherwise hold off checks
    // until that time had passed.
    if (checked > now) return true;
    return now - checked >= std::chrono::seconds(86400);
}

// Errors are dropped on purpose of the void result: if the stamp cannot be written, due() goes on
// judging by the old one or by its absence.
void mark_checked(const fs::path& tool_folder) {
    std::error_code error;
    fs::create_directories(tool_folder, error);
    const int fd = ::open((tool_folder / ".checked").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    // Emptying an empty file does not move its time on every system.
    ::futimens(fd, nullptr);
    ::close(fd);
}

void prune(const fs::path& tool_folder, const std::string& keep) {
    std::error_code error;
    fs::directory_iterator entries(tool_folder, error);
    if (error) return;
    // Paths are collected first and deleted afterwards, because it is unspecified whether a
    // running directory iteration notices changes to the folder.
    std::vector<fs::path> doomed;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const std::string name = entries->path().filename().string();
        // `keep` is compared as text with the folder name. Names that are neither a version nor a
        // leftover, such as ".checked", stay. Leftovers go without any check of who made them, so
        // no install of this tool may be running.
        if ((parse_version(name) && name != keep) || name.starts_with(".staging-") || name.starts_with(".download-")) {
            doomed.push_back(entries->path());
        }
    }
    for (const auto& path : doomed) remove_all_quietly(path);
}

// On success the version folder is complete and its name is on the disk. On a failure before the
// rename the staging folder is removed; an earlier copy of the same version stays untouched until
// just before the rename.
std::expected<fs::path, std::string> place(const fs::path& tool_folder, const std::string& version,
                                           const std::string& digest, const FillStep& fill) {
    // The version becomes a folder name, so anything but three numbers is refused before a path is
    // built from it.
    if (!parse_version(version)) return std::unexpected("not a version: " + version);
    std::error_code error;
    fs::create_directories(tool_folder, error);
    if (error) return std::unexpected(failed(tool_folder, error));

    // Staging beside the final folder keeps the rename within one file system. Remains of an
    // interrupted run are cleared first, so that none of their files end up in the new version.
    const fs::path staging = tool_folder / (".staging-" + version);
    remove_all_quietly(staging);
    fs::create_directory(staging, error);
    if (error) return std::unexpected(failed(staging, error));

    const auto abandon = [&](std::string reason) -> std::expected<fs::path, std::string> {
        remove_all_quietly(staging);
        return std::unexpected(std::move(reason));
    };
    if (auto filled = fill(staging); !filled) return abandon(filled.error());
    // Everything staged is on the disk before the stamp, and the stamp before the rename.
    if (auto synced = sync_tree(staging); !synced) return abandon(synced.error());
    if (auto stamped = write_stamp(staging / completion_stamp, digest + "\n"); !stamped)
        return abandon(stamped.error());
    // Syncing the stamp file does not cover its entry in the staging folder, so the folder is
    // synced once more.
    if (auto synced = sync_path(staging, true); !synced) return abandon(synced.error());

    const fs::path final_folder = tool_folder / version;
    // rename() cannot replace a folder that still has content, so an earlier or incomplete copy of
    // this version has to go first.
    remove_all_quietly(final_folder);
    fs::rename(staging, final_folder, error);
    if (error) return abandon(failed(final_folder, error));
    // Makes the rename itself durable. The staging folder no longer exists at this point, so there
    // is nothing to abandon.
    if (auto synced = sync_path(tool_folder, true); !synced) return std::unexpected(synced.error());
    return final_folder;
}

// The download is the program itself, so it is moved into staging, not copied, and then made
// executable. This uses up the file: the step can succeed only once per download.
FillStep claude_fill(fs::path download) {
    return [download = std::move(download)](const fs::path& staging) -> std::expected<void, std::string> {
        const fs::path program = staging / "claude";
        std::error_code error;
        fs::rename(download, program, error);
        if (error) return std::unexpected(failed(program, error));
        return archive::set_executable(program, true);
    };
}

// `bounds` is copied into the step and handed to the unpacker. The archive stays where it is, and
// the caller deletes it.
FillStep codex_fill(fs::path package, archive::Bounds bounds) {
    return [package = std::move(package), bounds](const fs::path& staging) -> std::expected<void, std::string> {
        if (auto unpacked = archive::unpack_tar_gz(package, staging, bounds); !unpacked) return unpacked;
        // Links are never created, so a program that arrived as a link is missing here.
        const auto is_program = [&](const char* relative) {
            std::error_code error;
            return fs::is_regular_file(fs::symlink_status(staging / relative, error));
        };
        // Both programs are required, so a package that holds only bin/codex is refused and
        // place() discards the staging folder.
        if (!is_program("bin/codex") || !is_program("bin/codex-code-mode-host")) {
            return std::unexpected("the Codex package is missing bin/codex or codex-code-mode-host");
        }
        return {};
    };
}

}  // namespace quill::tollan
