#include "page_extension_folder.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/digest/sha256.h"
#include "platform/fs/atomic_write.h"
#include "platform/fs/system_error.h"

namespace quill::shell {

namespace {

constexpr std::string_view file_name = "libquill-page.so";

std::string short_digest(std::string_view bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    const auto digest = digest::sha256(bytes);
    std::string text;
    for (std::size_t i = 0; i < 8; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0xf];
    }
    return text;
}

bool holds(const std::filesystem::path& file, std::string_view bytes) {
    std::ifstream in(file, std::ios::binary);
    const std::string present((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in && present == bytes;
}

}  // namespace

std::expected<std::string, std::string> page_extension_folder(std::string_view identifier) {
    const std::string_view image = page_extension_image();
    const std::filesystem::path folder =
        std::filesystem::path(g_get_user_runtime_dir()) / identifier / ("page-" + short_digest(image));
    const auto file = folder / file_name;
    if (holds(file, image)) return folder.string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected("cannot make " + folder.string() + ": " + error.message());
    if (auto written = quill::fs::write_atomically(file, image); !written) {
        return std::unexpected("cannot write " + file.string() + ": " + quill::fs::system_error_text(written.error()));
    }
    return folder.string();
}

}  // namespace quill::shell
