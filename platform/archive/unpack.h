#pragma once
// Unpacking a downloaded gzip-compressed tar package into one folder, and nothing outside
// it: entry paths that climb out or start at the root fail the whole unpack, and links,
// devices and FIFOs are never created, so no later write can be steered elsewhere.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace quill::archive {

// `base` joined with a path read from a package: "." parts are dropped, plain names
// appended; "..", a root or any other special part gives
// "unsafe path in the package: " and the path.
std::expected<std::filesystem::path, std::string> safe_join(const std::filesystem::path& base,
                                                            const std::string& relative);

// Sets the permission bits to 0755 (programs) or 0644; fails with the path, ": " and the
// system's text.
std::expected<void, std::string> set_executable(const std::filesystem::path& path, bool executable);

// What one package may unpack to, far above the tool packages published today, so that a
// small package that inflates without end (a gzip bomb) stops before it fills the disk.
struct Bounds {
    // The bytes the package inflates to, skipped entries included, which also bounds
    // the files' sizes (a sparse file counts at its full length).
    std::uint64_t max_bytes = std::uint64_t{4} << 30;
    std::uint64_t max_entries = 10000;
};

// Regular files end as 0755 when their header has any execute bit, else 0644; folders
// are created; every other entry type is skipped. Read failures give "package: " and
// libarchive's text, file failures the path first. Past a bound the unpack fails with
// "package: " and the bound it passed; what it wrote stays in `target` for the caller
// to remove.
std::expected<void, std::string> unpack_tar_gz(const std::filesystem::path& package,
                                               const std::filesystem::path& target, const Bounds& bounds = {});

}  // namespace quill::archive
