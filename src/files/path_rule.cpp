#include "src/files/path_rule.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/result/try.h"
#include "src/data_root.h"

namespace quill::files {

namespace fs = std::filesystem;

namespace {

constexpr int max_link_hops = 40;  // the kernel's own limit for one lookup

std::expected<void, std::string> check_relative_path(std::string_view path) {
    if (path.empty()) return std::unexpected("path must not be empty");
    if (path.size() > max_path_bytes) {
        return std::unexpected("path longer than " + std::to_string(max_path_bytes) + " bytes rejected");
    }
    // The system calls would see only the part before it: ".quill/..\0" would pass as
    // one name here and then be opened as ".quill/..".
    if (path.find('\0') != std::string_view::npos) return std::unexpected("path with a NUL byte rejected");
    if (path.front() == '/') return std::unexpected("absolute path rejected: " + std::string(path));
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") {
            return std::unexpected("path traversal rejected: " + std::string(path));
        }
        start = end + 1;
    }
    return {};
}

// Where an absolute path really leads: symbolic links are followed component by
// component as the kernel would, and dangling ones too, because creating a file
// through a dangling link creates its target. Missing components are taken as named.
std::optional<fs::path> physical_path(const fs::path& absolute) {
    std::vector<fs::path> pending(absolute.begin(), absolute.end());
    std::reverse(pending.begin(), pending.end());
    fs::path resolved = "/";
    int hops = 0;
    while (!pending.empty()) {
        const fs::path part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == "." || part == "/") continue;
        if (part == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        const fs::path next = resolved / part;
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(next, error))) {
            resolved = next;
            continue;
        }
        if (++hops > max_link_hops) return std::nullopt;
        const fs::path target = fs::read_symlink(next, error);
        if (error) return std::nullopt;
        if (target.is_absolute()) resolved = "/";
        for (auto it = target.end(); it != target.begin();) pending.push_back(*--it);
    }
    return resolved;
}

bool lies_within(const fs::path& inner, const fs::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// The folder below the data root where it really is: the data root may lie behind links the
// learner made, the folder itself may not be one.
std::optional<fs::path> physical_folder(const fs::path& root, const fs::path& below_root) {
    const auto physical_root = physical_path(root);
    if (!physical_root) return std::nullopt;
    return below_root == "." ? *physical_root : *physical_root / below_root;
}

std::expected<fs::path, std::string> resolve_inside(std::string_view path, const fs::path& allowed_below_root,
                                                    std::string_view outside_error) {
    QUILL_TRY(check_relative_path(path));
    const fs::path root = QUILL_TRY(app::project_root());
    fs::path resolved = root / fs::path(path);
    const auto allowed = physical_folder(root, allowed_below_root);
    const auto target = physical_path(resolved);
    if (!allowed || !target || !lies_within(*target, *allowed)) {
        return std::unexpected(std::string(outside_error) + std::string(path));
    }
    return resolved;
}

}  // namespace

std::expected<fs::path, std::string> resolve_within_worktree(std::string_view path) {
    return resolve_inside(path, ".", "path outside the data root rejected: ");
}

std::expected<fs::path, std::string> resolve_page_path(std::string_view path) {
    return resolve_inside(path, ".quill", "path outside .quill rejected: ");
}

bool opened_inside_page_folder(int fd) {
    const auto root = app::project_root();
    if (!root) return false;
    const auto allowed = physical_folder(*root, ".quill");
    std::error_code error;
    const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return allowed && !error && lies_within(opened, *allowed);
}

}  // namespace quill::files
