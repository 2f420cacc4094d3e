/*
 * Gathers the last recorded rate windows and credits from session logs on disk. codex_usage takes
 * the newest files from recent_jsonls, reads each one whole, has parse_codex_usage reduce it to
 * one record, and merges the records from newest to oldest. Within a file later lines replace
 * earlier ones, while across files a window or credits already found are kept. Missing or oddly
 * typed fields turn into null pointers, zeros or defaults, so one damaged line or file does not
 * stop the rest.
 */
#include "codex_usage.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

#include "platform/fs/utf8.h"
#include "platform/text/outside_json.h"
#include "tollan/core/codex_image.h"

namespace quill::codex {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;

// Gives a pointer into the object, valid only while that object lives unchanged. A value that is
// not an object gives null instead of throwing, which lets lookups follow one another.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A whole number that fits 64 signed bits; anything else (a fraction, a float, too
// large, another type) is 0.
std::int64_t whole(const json* value) {
    if (!value) return 0;
    // The library counts unsigned numbers as integers too, so the two kinds are told apart before
    // reading. 9223372036854775808, one past the signed maximum, ends up as 0.
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    }
    return 0;
}

// A window is made even when its fields are missing; those are then 0.
RateWindow parse_rate_window(const json& object) {
    const json* used = member(object, "used_percent");
    return {used && used->is_number() ? used->get<double>() : 0.0, whole(member(object, "window_minutes")),
            whole(member(object, "resets_at"))};
}

json window_json(const std::optional<RateWindow>& window) {
    if (!window) return nullptr;
    return json{{"usedPercent", window->used_percent},
                {"windowMinutes", window->window_minutes},
                {"resetsAt", window->resets_at}};
}

// The time is read once during the walk, so the sort compares fixed values even while a log is
// still being written.
struct Candidate {
    stdfs::path path;
    stdfs::file_time_type time;
};

void walk(const stdfs::path& folder, std::set<std::pair<dev_t, ino_t>>& seen, std::vector<Candidate>& found) {
    struct stat info {};
    // stat follows links, and the folder is recorded before its entries are visited, so a link
    // back to it from below is already known and returns at once.
    if (::stat(folder.c_str(), &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second) return;
    std::error_code error;
    stdfs::directory_iterator entries(folder, error);
    if (error) return;
    // The increment that takes an error code ends this folder's listing on failure instead of
    // throwing; the files found so far stay.
    for (auto entry = entries; entry != stdfs::directory_iterator(); entry.increment(error)) {
        if (error) break;
        std::error_code ignored;
        // is_directory follows links, so a linked folder is walked like any other.
        if (entry->is_directory(ignored)) {
            walk(entry->path(), seen, found);
            continue;
        }
        if (entry->path().extension() != ".jsonl") continue;
        const auto time = entry->last_write_time(ignored);
        // A file whose time cannot be read, for instance because it has just been removed, is left
        // out.
        if (!ignored) found.push_back({entry->path(), time});
    }
}

std::optional<std::string> read_utf8(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file inserts nothing, which sets the fail bit on text and not on in, so it still
    // gives an empty string.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string content = std::move(text).str();
    if (!fs::is_valid_utf8(content)) return std::nullopt;
    return content;
}

}  // namespace

void to_json(json& out, const CodexUsage& usage) {
    out = json{{"asOf", usage.as_of ? json(*usage.as_of) : json(nullptr)},
               {"primary", window_json(usage.primary)},
               {"secondary", window_json(usage.secondary)},
               {"credits", usage.credits
                               ? json{{"balance", usage.credits->balance}, {"hasCredits", usage.credits->has_credits}}
                               : json(nullptr)}};
}

CodexUsage parse_codex_usage(std::string_view text) {
    CodexUsage usage;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A cheap search that spares most lines the JSON parse. The words may also occur in other
        // kinds of line, so the type is compared again below.
        if (line.find("token_count") == std::string_view::npos) continue;
        const json parsed = text::outside_json_or_discarded(line);
        const json* payload = member(parsed, "payload");
        const json* type = payload ? member(*payload, "type") : nullptr;
        // A discarded parse is not an object, so payload and type are null and the line is skipped
        // here.
        if (!type || *type != "token_count") continue;
        const json* limits = member(*payload, "rate_limits");
        if (!limits) continue;
        const json* timestamp = member(parsed, "timestamp");
        // The time moves on with each line that has a rate_limits key, but a window only when its
        // own value is an object. So as_of can be later than the line a window came from.
        usage.as_of = timestamp && timestamp->is_string() ? std::optional(timestamp->get<std::string>()) : std::nullopt;
        if (const json* primary = member(*limits, "primary"); primary && primary->is_object()) {
            usage.primary = parse_rate_window(*primary);
        }
        if (const json* secondary = member(*limits, "secondary"); secondary && secondary->is_object()) {
            usage.secondary = parse_rate_window(*secondary);
        }
        if (const json* credits = member(*limits, "credits"); credits && credits->is_object()) {
            const json* balance = member(*credits, "balance");
            const json* has = member(*credits, "has_credits");
            // A balance counts only as a string; a number or a missing value becomes "0".
            usage.credits = CreditInfo{balance && balance->is_string() ? balance->get<std::string>() : "0",
                                       has && has->is_boolean() ? has->get<bool>() : false};
        }
    }
    return usage;
}

std::vector<stdfs::path> recent_jsonls(const stdfs::path& folder, std::size_t keep) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<Candidate> found;
    walk(folder, seen, found);
    // Files with equal times keep the order in which the walk met them.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time > b.time; });
    std::vector<stdfs::path> newest;
    for (std::size_t i = 0; i < found.size() && i < keep; ++i) newest.push_back(found[i].path);
    return newest;
}

CodexUsage codex_usage() {
    CodexUsage usage;
    for (const auto& file : recent_jsonls(tollan::codex_home() / "sessions", 40)) {
        const auto text = read_utf8(file);
        // An unreadable file has still used up one of the 40 places.
        if (!text) continue;
        const auto found = parse_codex_usage(*text);
        if (!usage.credits) usage.credits = found.credits;
        if (!usage.primary && found.primary) {
            usage.primary = found.primary;
            // The time belongs to the primary window once there is one. If the newest file has
            // only a secondary window at 10:00 and the next a primary at 09:00, as_of is first
            // 10:00 and then 09:00.
            usage.as_of = found.as_of;
        }
        if (!usage.secondary) usage.secondary = found.secondary;
        if (!usage.as_of) usage.as_of = found.as_of;
        // Older files could add nothing after this, so they are not read.
        if (usage.primary && usage.secondary && usage.credits) break;
    }
    return usage;
}

}  // namespace quill::codex
