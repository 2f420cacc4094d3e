/*
 * Finds the newest or oldest modification time among the files that match a set of globs. Both
 * public queries go through pick_time, which takes a walk slot, collects the whole tree into a
 * list, keeps one entry in a single pass and turns its time into JSON text. A JSON null means
 * there is no time to give, while an error means the question could not be answered. The
 * running-walk counter is the only state shared between calls.
 */
#include "artifact_times.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock/time_text.h"
#include "src/data_root.h"
#include "tollan/core/text.h"

namespace quill::probes {

namespace {

struct CloseDir {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// Strictly later: equal times give false whichever way round the two are passed, and the tie rule
// in pick_time depends on that. Nanoseconds count only when the seconds are equal.
bool later(const FileEntry& a, const FileEntry& b) {
    return a.seconds != b.seconds ? a.seconds > b.seconds : a.nanoseconds > b.nanoseconds;
}

// Walks of the tree that may run at once. Each holds a thread of the blocking pool for as
// long as it lasts; the rest of the pool stays free for the reads of the study record.
constexpr int max_walks_at_once = 2;
std::atomic<int> walks_running = 0;

class WalkSlot {
public:
    // fetch_add returns the count before this walk, so with a limit of 2 the callers that see 0
    // and 1 get a slot and one that sees 2 is refused.
    WalkSlot() : taken_(walks_running.fetch_add(1) < max_walks_at_once) {}
    WalkSlot(const WalkSlot&) = delete;
    WalkSlot& operator=(const WalkSlot&) = delete;
    // A refused slot gives its count back too, because the constructor added it either way.
    // Copying is deleted since a copy would subtract without having added.
    ~WalkSlot() { walks_running.fetch_sub(1); }
    bool taken() const { return taken_; }

private:
    bool taken_;
};

std::expected<nlohmann::json, std::string> pick_time(const std::vector<std::string>& globs, bool latest) {
    if (globs.empty()) return nullptr;
    // Held until the function returns, so the count covers the walk and the matching. The
    // empty-list answer above comes first and uses no slot.
    const WalkSlot slot;
    if (!slot.taken()) return std::unexpected("too many artifact queries at once; try again when one has answered");
    auto entries = collect_files_in_worktree();
    if (!entries) return std::unexpected(entries.error());

    // Points into `entries`, which must not grow or be reordered while this is in use.
    const FileEntry* chosen = nullptr;
    for (const auto& entry : *entries) {
        const bool counted =
            std::ranges::any_of(globs, [&](const std::string& glob) { return glob_match_inner(glob, entry.path); });
        if (!counted) continue;
        // Among equal times the first one found stays.
        if (chosen == nullptr || (latest ? later(entry, *chosen) : later(*chosen, entry))) chosen = &entry;
    }
    if (chosen == nullptr) return nullptr;

    // The cast is explicit because the system clock's own unit may be coarser than nanoseconds.
    const auto moment =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(chosen->seconds) + std::chrono::nanoseconds(chosen->nanoseconds)));
    const auto text = clock::iso_no_millis(moment);
    if (!text) return nullptr;
    return *text;
}

}  // namespace

// Goes depth first, and each level keeps its directory open while its subfolders are walked, so a
// deep tree holds one descriptor per level.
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
        // Looks the name up relative to the open directory. With AT_SYMLINK_NOFOLLOW a link
        // reports itself as a link and so passes neither branch below, which also keeps link
        // cycles out of the recursion.
        if (::fstatat(folder_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const auto path = folder / entry->d_name;
        if (S_ISDIR(status.st_mode)) {
            walk_collect(root, path, entries);
        } else if (S_ISREG(status.st_mode)) {
            // Works on the path text alone, without touching the disk. `root` must therefore be
            // the same prefix that `folder` was built from.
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
    // The pattern as a row of steps, matched by keeping every step the text so far can have
    // reached: time grows with the text times the pattern, never with the ways to split it.
    enum class Kind : std::uint8_t { byte, star, any };
    struct Step {
        Kind kind;
        char byte;
    };
    std::vector<Step> steps;
    for (std::size_t at = 0; at < pattern.size();) {
        if (pattern.substr(at).starts_with("**")) {
            at += pattern.substr(at + 2).starts_with('/') ? 3 : 2;
            steps.push_back({Kind::any, 0});
        } else if (pattern[at] == '*') {
            ++at;
            steps.push_back({Kind::star, 0});
        } else {
            steps.push_back({Kind::byte, pattern[at++]});
        }
    }
    // A star may match nothing, so reaching it reaches the step after it too.
    std::vector<char> reached(steps.size() + 1, 0);
    // Going left to right lets one pass carry through several wildcards in a row, since a slot set
    // here is seen on the next turn.
    const auto close = [&](std::vector<char>& set) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (set[i] != 0 && steps[i].kind != Kind::byte) set[i + 1] = 1;
        }
    };
    // Slot i means that the first i steps have matched the text so far. For `*.md` against `a.md`
    // the slots start as 0 and 1, stay 0 and 1 after `a`, become 0, 1, 2 after `.`, then 0, 1, 3,
    // and end as 0, 1, 4; slot 4 is the end of the pattern, so it matches.
    reached[0] = 1;
    close(reached);
    std::vector<char> next(reached.size());
    for (const char c : text) {
        std::ranges::fill(next, 0);
        bool any = false;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (reached[i] == 0) continue;
            switch (steps[i].kind) {
                case Kind::byte:
                    if (steps[i].byte == c) next[i + 1] = any = true;
                    break;
                case Kind::star:
                    // A star keeps its own slot to take further bytes; a `/` drops that slot, and
                    // only the step after the star can still take it.
                    if (c != '/') next[i] = any = true;
                    break;
                case Kind::any: next[i] = any = true; break;
            }
        }
        if (!any) return false;
        close(next);
        reached.swap(next);
    }
    return reached[steps.size()] != 0;
}

std::expected<nlohmann::json, std::string> artifact_latest_mtime(const std::vector<std::string>& globs) {
    return pick_time(globs, true);
}

std::expected<nlohmann::json, std::string> artifact_earliest_mtime(const std::vector<std::string>& globs) {
    return pick_time(globs, false);
}

}  // namespace quill::probes
