#pragma once
// When the newest, or the oldest, file of the data root's tree matching a set of glob
// patterns was last changed: for telling whether outputs or notes are up to date. The
// tree is walked afresh on every call; symbolic links are neither followed nor counted.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::probes {

struct FileEntry {
    // Relative to the root, `/` between components, bytes that are not UTF-8 replaced.
    std::string path;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};

// Entries of these names are never entered or listed, files of the name included.
inline constexpr std::string_view skipped_names[] = {".git", "dist", ".next", "build", "target", "node_modules"};

// Appends the regular files below `folder` (relative to `root`). Whatever cannot be
// listed or read is left out; the walk itself never fails.
void walk_collect(const std::filesystem::path& root, const std::filesystem::path& folder,
                  std::vector<FileEntry>& entries);

// Every regular file below the data root, or the data root's error.
std::expected<std::vector<FileEntry>, std::string> collect_files_in_worktree();

// Whether the whole of `text` matches the whole of `pattern`, byte by byte: `*` is any run
// of bytes without `/`, `**` (with a `/` right after it taken along) any run at all; every
// other byte stands for itself.
bool glob_match_inner(std::string_view pattern, std::string_view text);

// The time text (UTC, whole seconds) of the latest, or earliest, change among the files
// matching any of `globs`, or null when none does or the list is empty.
std::expected<nlohmann::json, std::string> artifact_latest_mtime(const std::vector<std::string>& globs);
std::expected<nlohmann::json, std::string> artifact_earliest_mtime(const std::vector<std::string>& globs);

}  // namespace quill::probes
