#include "src/backup/backup_export.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/fs/atomic_write.h"
#include "platform/fs/system_error.h"
#include "platform/fs/utf8.h"
#include "platform/text/outside_json.h"

namespace quill::backup {

namespace fs = std::filesystem;
using quill::fs::is_valid_utf8;
using quill::fs::system_error_text;
using quill::fs::write_atomically;

namespace {

constexpr std::string_view backup_format = "quillmere-vale-backup";

std::optional<fs::path> home_folder() {
    for (const char* name : {"HOME", "USERPROFILE"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0' && is_valid_utf8(value)) return fs::path(value);
    }
    return std::nullopt;
}

// "quillmere-vale-backup-", the date and the hour and minute, ".json": the name the page
// gives every backup, and nothing else. It can only ever land directly in the Downloads
// folder and holds nothing a file manager or a terminal would show other than it is.
bool is_backup_name(std::string_view name) {
    constexpr std::string_view prefix = "quillmere-vale-backup-";
    constexpr std::string_view suffix = ".json";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    const std::string_view stamp = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (stamp.size() != 13 || stamp[8] != '-') return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        if (i != 8 && (stamp[i] < '0' || stamp[i] > '9')) return false;
    }
    return true;
}

// Whether whatever stands at `target` may be replaced: nothing, or an earlier backup of ours
// (a regular file of its own, not a link, holding a backup object).
bool is_missing_or_earlier_backup(const fs::path& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || static_cast<std::uintmax_t>(info.st_size) > max_backup_bytes) {
        return false;
    }
    std::ifstream file(target, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto parsed = text::parse_outside_json(text);
    if (!parsed || !parsed->is_object()) return false;
    const auto format = parsed->find("format");
    return format != parsed->end() && format->is_string() && format->get_ref<const std::string&>() == backup_format;
}

}  // namespace

std::expected<std::string, std::string> backup_export(const std::string& file_name, const std::string& content) {
    const auto downloads_at = downloads_folder();
    if (!downloads_at) return std::unexpected("ホームフォルダが見つかりません");
    if (!is_backup_name(file_name)) return std::unexpected("不正なファイル名です");
    if (content.size() > max_backup_bytes) return std::unexpected("バックアップが大きすぎます");

    const fs::path& downloads = *downloads_at;
    std::error_code error;
    fs::create_directories(downloads, error);
    if (error) return std::unexpected(system_error_text(error.value()));

    // Atomically, so that a failed export never truncates an earlier backup of the same name.
    const fs::path target = downloads / file_name;
    if (!is_missing_or_earlier_backup(target)) {
        return std::unexpected("同じ名前のファイルがダウンロードフォルダにあります");
    }
    if (auto written = write_atomically(target, content); !written) {
        return std::unexpected(system_error_text(written.error()));
    }
    return target.string();
}

std::optional<fs::path> downloads_folder() {
    const auto home = home_folder();
    if (!home) return std::nullopt;
    return *home / "Downloads";
}

}  // namespace quill::backup
