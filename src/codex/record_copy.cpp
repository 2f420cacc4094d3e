/*
 * Collects the newest lines of the study record within a byte budget and appends them to a prompt.
 * Files are visited newest name first, each read from its end with the budget still left, and
 * lines are taken last to first; the final pass turns them round into reading order. An unreadable
 * folder gives the same empty excerpt as an empty one.
 */
#include "src/codex/record_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/fs/posix_file.h"
#include "platform/fs/utf8.h"

namespace quill::codex {
namespace {

constexpr std::size_t record_copy_limit = 64 * 1024;

std::vector<std::string> day_file_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        // The size check leaves out a file named just ".jsonl".
        if (name.size() > 6 && name.ends_with(".jsonl")) names.emplace_back(name);
    }
    // Descending text order is newest first only while the names begin with year, month and day in
    // fixed width.
    std::ranges::sort(names, std::greater{});
    return names;
}

// The last `budget` bytes of the file (all of it when it is smaller), and whether that
// is the whole file.
std::pair<std::string, bool> tail_of(const std::filesystem::path& file, std::size_t budget) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the type is then checked
    // on the opened descriptor.
    auto opened = fs::FileHandle::open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    // Reported as whole, so the caller goes on to older files.
    if (!opened || ::fstat(opened->fd(), &info) != 0 || !S_ISREG(info.st_mode)) return {{}, true};
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t take = std::min(size, budget);
    std::string bytes(take, '\0');
    std::size_t got = 0;
    while (got < take) {
        // With size 100 and budget 30 reading starts at offset 70, and after 10 bytes continues at
        // 80.
        const ssize_t n = ::pread(opened->fd(), bytes.data() + got, take - got, static_cast<off_t>(size - take + got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return {std::move(bytes), got == size};
}

}  // namespace

std::string record_excerpt(const std::filesystem::path& folder, std::size_t limit) {
    std::vector<std::string> kept;  // newest first
    std::size_t used = 0;
    for (const auto& name : day_file_names(folder)) {
        // Cannot wrap below zero: `used` never passes `limit`.
        auto [bytes, whole] = tail_of(folder / name, limit - used);
        // A cut at the front leaves a partial line there, which is not passed on.
        std::string_view rest = bytes;
        if (!whole) {
            const auto first_end = rest.find('\n');
            rest = first_end == std::string_view::npos ? std::string_view() : rest.substr(first_end + 1);
        }
        std::vector<std::string_view> lines;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const auto line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (!line.empty() && fs::is_valid_utf8(line)) lines.push_back(line);
        }
        bool full = !whole;
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            // The extra byte is the newline: with limit 100 and 60 used, 39 bytes fit and 40 do
            // not. Stopping here, not skipping, keeps the excerpt free of gaps.
            if (used + line->size() + 1 > limit) {
                full = true;
                break;
            }
            kept.emplace_back(*line);
            used += line->size() + 1;
        }
        if (full || used >= limit) break;
    }
    std::string excerpt;
    excerpt.reserve(used);
    for (auto line = kept.rbegin(); line != kept.rend(); ++line) excerpt += *line + "\n";
    return excerpt;
}

std::string with_record_copy(const std::string& prompt, const std::filesystem::path& folder) {
    const std::string excerpt = record_excerpt(folder, record_copy_limit);
    if (excerpt.empty()) return prompt + "\n\n学習者の学習履歴はまだありません。\n";
    return prompt +
           "\n\n学習者の学習履歴 (.quill/audit/ の JSONL、1 行 1 イベント) の新しい部分の写しです。"
           "ファイルは直接読めないので、これを参照してください:\n" +
           excerpt;
}

}  // namespace quill::codex
