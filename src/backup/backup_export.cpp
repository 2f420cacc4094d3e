#include "src/backup/backup_export.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/fs/atomic_write.h"
#include "platform/fs/system_error.h"
#include "platform/fs/utf8.h"

namespace quill::backup {

namespace fs = std::filesystem;
using quill::fs::is_valid_utf8;
using quill::fs::system_error_text;
using quill::fs::write_atomically;

namespace {

std::optional<fs::path> home_folder() {
    for (const char* name : {"HOME", "USERPROFILE"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0' && is_valid_utf8(value)) return fs::path(value);
    }
    return std::nullopt;
}

// 5 to 120 bytes, ending ".json", no separator, no "..", no leading dot: the name can
// only ever land directly in the Downloads folder.
bool is_plain_backup_name(std::string_view name) {
    return name.size() >= 5 && name.size() <= 120 && name.ends_with(".json") &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos && !name.starts_with('.');
}

}  // namespace

std::expected<std::string, std::string> backup_export(const std::string& file_name, const std::string& content) {
    const auto downloads_at = downloads_folder();
    if (!downloads_at) return std::unexpected("ホームフォルダが見つかりません");
    if (!is_plain_backup_name(file_name)) return std::unexpected("不正なファイル名です");

    const fs::path& downloads = *downloads_at;
    std::error_code error;
    fs::create_directories(downloads, error);
    if (error) return std::unexpected(system_error_text(error.value()));

    // Atomically, so that a failed export never truncates an earlier backup of the same name.
    const fs::path target = downloads / file_name;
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
