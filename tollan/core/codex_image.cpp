/*
 * Recovers the picture a Codex run produced, either from the files saved for its thread or from
 * the run's session log. Files count only if they were changed around or after the run's moment,
 * and newer ones are tried first. For the log route, find_own_session picks the file and returns
 * only its path, while last_image takes the log's text. Input that is missing, unreadable or
 * malformed is passed over, and an empty result means no picture was found.
 */
#include "codex_image.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/digest/base64.h"
#include "platform/fs/utf8.h"
#include "platform/text/outside_json.h"
#include "text.h"

namespace quill::tollan {

using Json = nlohmann::json;

namespace {

// Files written just before the run's moment still count: the clock of the file system
// and the moment taken by the caller may differ by a little.
constexpr auto moment_slack = std::chrono::seconds(2);
// Counted in characters of text, before a "data:" header is removed. 1000 base64 characters hold
// at most 750 bytes, so empty and short strings are turned away before any decoding.
constexpr std::size_t shortest_picture_text = 1000;

// With a moment of 10:00:05, a file changed at 10:00:03 still counts and one changed at 10:00:02
// does not.
bool recent_enough(FileTime modified, FileTime moment) { return modified + moment_slack >= moment; }

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

bool starts_with_bytes(const std::string& data, std::string_view prefix, std::size_t at = 0) {
    // The length is checked first because substr throws when `at` lies past the end.
    return data.size() >= at + prefix.size() && std::string_view(data).substr(at, prefix.size()) == prefix;
}

// Looks only at the opening signature of PNG, JPEG or WebP; the rest of the file is not checked.
// In WebP four size bytes stand between "RIFF" and "WEBP", hence offset 8, and at least one byte
// must follow those 12.
bool is_picture(const std::string& data) {
    static constexpr std::array<char, 8> png{'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    if (starts_with_bytes(data, std::string_view(png.data(), png.size()))) return true;
    if (starts_with_bytes(data, "\xFF\xD8\xFF")) return true;
    return data.size() >= 13 && starts_with_bytes(data, "RIFF") && starts_with_bytes(data, "WEBP", 8);
}

// Gives an empty string for a non-object, a missing key or a value that is not a string, so
// callers can compare fields of outside JSON without an exception on an unexpected type.
std::string text_of(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

// Newest first; files with equal times keep their listing order.
void sort_newest_first(std::vector<std::pair<std::filesystem::path, FileTime>>& files) {
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
}

// Appends to `found` and never clears it, so the recursive calls all fill one list. A folder that
// cannot be opened adds nothing, and an entry whose kind or time cannot be read is skipped.
void collect_sessions(const std::filesystem::path& folder, FileTime moment,
                      std::vector<std::pair<std::filesystem::path, FileTime>>& found) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return;
        const std::filesystem::directory_entry& entry = *it;
        std::error_code kind_error;
        // A linked folder is not entered: a link back to an enclosing folder would make
        // the search endless, and Codex writes its logs into real folders.
        const auto status = entry.symlink_status(kind_error);
        if (kind_error) continue;
        if (std::filesystem::is_directory(status)) {
            collect_sessions(entry.path(), moment, found);
            continue;
        }
        if (entry.path().extension() != ".jsonl") continue;
        std::error_code time_error;
        const auto modified = entry.last_write_time(time_error);
        if (time_error) continue;
        if (recent_enough(modified, moment)) found.emplace_back(entry.path(), modified);
    }
}

std::optional<Bytes> picture_from_output(const Json& output) {
    if (!output.is_array()) return std::nullopt;
    // Searched from the back, so the last picture that decodes wins. An image_url that is an
    // ordinary link fails in decode_image, and the search moves on to the item before it.
    for (auto item = output.rbegin(); item != output.rend(); ++item) {
        if (text_of(*item, "type") != "input_image") continue;
        auto url = item->find("image_url");
        if (url == item->end() || !url->is_string()) continue;
        if (auto bytes = decode_image(url->get_ref<const std::string&>())) return bytes;
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path codex_home() {
    // An empty CODEX_HOME counts as unset, and so does an empty HOME below.
    if (const char* home = std::getenv("CODEX_HOME"); home && *home) return std::filesystem::path(home);
    std::filesystem::path base;
    if (const char* home = std::getenv("HOME"); home && *home) {
        base = home;
    } else if (const char* profile = std::getenv("USERPROFILE")) {
        base = profile;
    }
    return base / ".codex";
}

void session_files(const std::filesystem::path& folder, FileTime moment,
                   std::vector<std::pair<std::filesystem::path, FileTime>>& found) {
    collect_sessions(folder, moment, found);
}

std::optional<std::filesystem::path> find_own_session(const std::filesystem::path& sessions,
                                                      std::optional<std::string_view> thread_id,
                                                      std::string_view marker, FileTime moment) {
    std::vector<std::pair<std::filesystem::path, FileTime>> files;
    session_files(sessions, moment, files);
    if (files.empty()) return std::nullopt;
    sort_newest_first(files);

    // The thread id is looked for in the names of all files before any file is opened. If no name
    // holds it, the search falls through to the marker.
    if (thread_id && !thread_id->empty()) {
        for (const auto& [path, modified] : files) {
            if (path.filename().string().find(*thread_id) != std::string::npos) return path;
        }
    }
    // An empty marker would be found in every file and so pick the newest log, whoever wrote it;
    // an empty thread id is skipped above for the same reason.
    if (!marker.empty()) {
        for (const auto& [path, modified] : files) {
            auto text = read_file(path);
            if (!text || !fs::is_valid_utf8(*text)) continue;
            if (text->find(marker) != std::string::npos) return path;
        }
    }
    return std::nullopt;
}

std::optional<Bytes> saved_image(const std::filesystem::path& generated_images, std::string_view thread_id,
                                 FileTime moment) {
    // The id becomes a single folder name below generated_images. An empty id would name that
    // folder itself, and dots or slashes, as in "..", could lead out of it.
    if (thread_id.empty() || thread_id.find_first_of("./\\") != std::string_view::npos) return std::nullopt;
    std::error_code error;
    std::filesystem::directory_iterator entries(generated_images / std::filesystem::path(std::string(thread_id)),
                                                error);
    if (error) return std::nullopt;

    std::vector<std::pair<std::filesystem::path, FileTime>> kept;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // Unlike a folder that cannot be opened, a listing that fails part way still leaves the
        // files gathered so far to be tried.
        if (error) break;
        std::error_code time_error;
        const auto modified = it->last_write_time(time_error);
        if (time_error) continue;
        if (recent_enough(modified, moment)) kept.emplace_back(it->path(), modified);
    }
    sort_newest_first(kept);
    for (const auto& [path, modified] : kept) {
        std::error_code kind_error;
        if (!std::filesystem::is_regular_file(path, kind_error)) continue;
        auto data = read_file(path);
        // A newer file that cannot be read or does not begin like a picture gives way to the next
        // older one.
        if (!data || !is_picture(*data)) continue;
        return Bytes(data->begin(), data->end());
    }
    return std::nullopt;
}

// Reads the log line by line, skipping lines that are not JSON objects with a payload. Each
// picture that decodes replaces the one before it; one that does not decode leaves the earlier
// picture in place.
std::optional<Bytes> last_image(std::string_view log_text) {
    std::optional<Bytes> picture;
    // Ids of the calls that asked for a picture. The log is read once from top to bottom, so an
    // output is matched only if its call stands on an earlier line.
    std::set<std::string> picture_calls;
    for (const std::string_view line : split_lines(log_text)) {
        Json record = text::outside_json_or_discarded(line);
        if (record.is_discarded() || !record.is_object()) continue;
        auto found = record.find("payload");
        if (found == record.end()) continue;
        const Json& payload = *found;
        const std::string type = text_of(payload, "type");

        if (type == "function_call") {
            if (text_of(payload, "name") == "imagegen" || text_of(payload, "namespace") == "image_gen") {
                picture_calls.insert(text_of(payload, "call_id"));
            }
        } else if (type == "custom_tool_call") {
            if (text_of(payload, "input").find("image_gen__") != std::string::npos) {
                picture_calls.insert(text_of(payload, "call_id"));
            }
        } else if (type == "image_generation_call" || type == "image_generation_end") {
            if (auto bytes = decode_image(text_of(payload, "result"))) picture = std::move(bytes);
        } else if (type == "item_completed") {
            auto item = payload.find("item");
            if (item != payload.end() && text_of(*item, "type") == "Extension" &&
                text_of(*item, "kind") == "image_gen.generation" && text_of(*item, "status") == "completed") {
                if (auto bytes = decode_image(text_of(*item, "result"))) picture = std::move(bytes);
            }
        } else if (type == "function_call_output" || type == "custom_tool_call_output") {
            // Other tools can return images too; only the output of a remembered picture call may
            // count as the run's picture.
            if (picture_calls.empty() || !picture_calls.contains(text_of(payload, "call_id"))) continue;
            auto output = payload.find("output");
            if (output == payload.end()) continue;
            if (auto bytes = picture_from_output(*output)) picture = std::move(bytes);
        }
    }
    return picture;
}

std::optional<Bytes> decode_image(std::string_view text) {
    if (text.size() < shortest_picture_text) return std::nullopt;
    if (text.starts_with("data:")) {
        // Drops everything through the first comma: "data:image/png;base64," is 22 characters, and
        // the base64 text starts right after it.
        if (auto comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
    }
    text = trim(text);

    auto bytes = digest::base64_decode(text);
    if (!bytes) return std::nullopt;
    // The decoder accepts stray bits after the last byte; a canonical text is exactly
    // what encoding its bytes gives back.
    if (digest::base64_encode(std::span<const std::uint8_t>(*bytes)) != text) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace quill::tollan
