#include "artifact_times.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/clock/time_text.h"
#include "src/data_root.h"
#include "tollan/core/text.h"

namespace quill::probes {

namespace {

struct CloseDir {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

bool later(const FileEntry& a, const FileEntry& b) {
    return a.seconds != b.seconds ? a.seconds > b.seconds : a.nanoseconds > b.nanoseconds;
}

std::expected<nlohmann::json, std::string> pick_time(const std::vector<std::string>& globs, bool latest) {
    if (globs.empty()) return nullptr;
    auto entries = collect_files_in_worktree();
    if (!entries) return std::unexpected(entries.error());

    const FileEntry* chosen = nullptr;
    for (const auto& entry : *entries) {
        const bool counted =
            std::ranges::any_of(globs, [&](const std::string& glob) { return glob_match_inner(glob, entry.path); });
        if (!counted) continue;
        // Among equal times the first one found stays.
        if (chosen == nullptr || (latest ? later(entry, *chosen) : later(*chosen, entry))) chosen = &entry;
    }
    if (chosen == nullptr) return nullptr;

    const auto moment =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(chosen->seconds) + std::chrono::nanoseconds(chosen->nanoseconds)));
    const auto text = clock::iso_no_millis(moment);
    if (!text) return nullptr;
    return *text;
}

}  // namespace

void walk_collect(const std::filesystem::path& root, const std::filesystem::path& folder,
                  std::vector<FileEntry>& entries) {
    std::unique_ptr<DIR, CloseDir> listing(::opendir(folder.c_str()));
    if (!listing) return;
    const int folder_fd = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (std::ranges::find(skipped_names, tollan::lossy_utf8(name)) != std::end(skipped_names)) continue;
        struct stat status {};
        if (::fstatat(folder_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const auto path = folder / entry->d_name;
        if (S_ISDIR(status.st_mode)) {
            walk_collect(root, path, entries);
        } else if (S_ISREG(status.st_mode)) {
            const auto relative = path.lexically_relative(root);
            if (relative.empty() || *relative.begin() == "..") continue;
            std::string text = tollan::lossy_utf8(relative.generic_string());
            std::ranges::replace(text, '\\', '/');
            entries.push_back({std::move(text), status.st_mtim.tv_sec, status.st_mtim.tv_nsec});
        }
    }
}

std::expected<std::vector<FileEntry>, std::string> collect_files_in_worktree() {
    auto root = app::project_root();
    if (!root) return std::unexpected(root.error());
    std::vector<FileEntry> entries;
    walk_collect(*root, *root, entries);
    return entries;
}

bool glob_match_inner(std::string_view pattern, std::string_view text) {
    while (!pattern.empty()) {
        if (pattern.starts_with("**")) {
            pattern.remove_prefix(2);
            if (pattern.starts_with('/')) pattern.remove_prefix(1);
            // The stars first match nothing, then ever longer runs, `/` included.
            for (std::size_t skipped = 0; skipped <= text.size(); ++skipped) {
                if (glob_match_inner(pattern, text.substr(skipped))) return true;
            }
            return false;
        }
        if (pattern.front() == '*') {
            pattern.remove_prefix(1);
            for (std::size_t skipped = 0;; ++skipped) {
                if (glob_match_inner(pattern, text.substr(skipped))) return true;
                if (skipped == text.size() || text[skipped] == '/') return false;
            }
        }
        if (text.empty() || pattern.front() != text.front()) return false;
        pattern.remove_prefix(1);
        text.remove_prefix(1);
    }
    return text.empty();
}

std::expected<nlohmann::json, std::string> artifact_latest_mtime(const std::vector<std::string>& globs) {
    return pick_time(globs, true);
}

std::expected<nlohmann::json, std::string> artifact_earliest_mtime(const std::vector<std::string>& globs) {
    return pick_time(globs, false);
}

}  // namespace quill::probes
