/*
 * Files pictures under the hash of their bytes and finds them again by that name. Storing hashes
 * the bytes, reads the type and size from their header and writes the file unless it is already
 * there; the type lives on only as the file's extension. Lookup therefore takes a bare hash and
 * tries the known extensions in turn, and the reference arguments for Codex are built from such
 * lookups. Writers within the process take turns through one lock, while lookups take none.
 */
#include "image_store.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>
#include <span>

#include "platform/digest/sha256.h"
#include "platform/fs/atomic_write.h"
#include "platform/fs/system_error.h"
#include "tollan/core/text.h"

namespace quill::tollan::run::codex_cli {

using nlohmann::json;
namespace stdfs = std::filesystem;

namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high half goes first, so 0x0A gives "0a" and the 32 bytes of a SHA-256 make 64
        // digits.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

// The caller must make sure that at + width stays within bytes, as nothing is checked here. Bytes
// 01 90 read with width 2 give 0x190, which is 400.
std::uint32_t big_endian(const Bytes& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

}  // namespace

void to_json(json& out, const GenerateResult& result) {
    out = json{{"height", result.height}, {"image", result.image}, {"model", result.model}, {"width", result.width}};
}

// Reads header bytes without decoding the picture. An extension is given in every case:
// unrecognised bytes are called png, and 0 by 0 means the size was not read, as for WebP.
ImageInfo image_info(const Bytes& bytes) {
    const std::size_t n = bytes.size();
    if (n < 2) return {"png", 0, 0};
    static constexpr std::uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 24 && std::equal(std::begin(png), std::end(png), bytes.begin())) {
        // The signature takes 8 bytes and the first chunk's length and type 8 more, so the width
        // starts at 16 and the height at 20; 24 bytes are enough for both.
        return {"png", big_endian(bytes, 16, 4), big_endian(bytes, 20, 4)};
    }
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
        if (n >= 12) {
            std::size_t at = 2;
            while (at + 9 < n) {
                if (bytes[at] == 0xFF && bytes[at + 1] >= 0xC0 && bytes[at + 1] <= 0xC3) {
                    // Marker, length and precision fill the first 5 bytes of a frame header; the
                    // height comes before the width.
                    return {"jpg", big_endian(bytes, at + 7, 2), big_endian(bytes, at + 5, 2)};
                }
                if (bytes[at] == 0xFF) {
                    // A segment's length counts its own 2 bytes but not the 2 of the marker, hence
                    // the addition: a segment at 2 with length 16 leads to 20.
                    at += 2 + big_endian(bytes, at + 2, 2);
                } else {
                    ++at;
                }
            }
        }
        return {"jpg", 0, 0};
    }
    if (n >= 13 && bytes[0] == 'R' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == 'F') {
        const bool webp = bytes[8] == 'W' && bytes[9] == 'E' && bytes[10] == 'B' && bytes[11] == 'P';
        return {webp ? "webp" : "png", 0, 0};
    }
    return {"png", 0, 0};
}

std::expected<GenerateResult, AiError> store_image(const stdfs::path& folder, const Bytes& bytes, std::string model) {
    std::error_code made;
    stdfs::create_directories(folder, made);
    if (made)
        return std::unexpected(AiError::with_detail(AiCode::image_folder_failed, fs::system_error_text(made.value())));

    const auto digest = digest::sha256(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    const std::string name = hex(digest);
    const ImageInfo info = image_info(bytes);
    const stdfs::path target = folder / (name + "." + info.extension);
    GenerateResult result{name, info.width, info.height, std::move(model)};

    // One writer at a time in this process: two runs that made the same picture would share
    // the temporary file of the atomic write. Another process writes its own.
    static std::mutex writing;
    std::lock_guard held(writing);
    std::error_code probe;
    // The name follows from the content, so a file already there holds this picture and is left
    // alone. The result still names the model passed in.
    if (stdfs::exists(target, probe)) return result;
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = fs::write_atomically(target, content); !written) {
        // Another process storing the same bytes got there first: the picture is stored.
        if (stdfs::exists(target, probe)) return result;
        return std::unexpected(AiError::with_detail(AiCode::image_save_failed, fs::system_error_text(written.error())));
    }
    return result;
}

std::expected<StoredPicture, AiError> stored_path(const stdfs::path& folder, std::string_view name) {
    const bool usable = name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
                            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                        });
    // Besides checking the form, this keeps separators and dots out of the file name built below.
    if (!usable) return std::unexpected(AiError::of(AiCode::image_ref_invalid));
    // The store names its files in lower case; a reference written in capitals is the
    // same picture.
    const std::string lower = lower_ascii(name);
    // These must cover each extension image_info can give, or a stored picture could not be found
    // again.
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".webp", "image/webp"}};
    for (const auto& [extension, media_type] : kinds) {
        const stdfs::path candidate = folder / (lower + std::string(extension));
        std::error_code probe;
        if (stdfs::is_regular_file(candidate, probe)) return StoredPicture{candidate, std::string(media_type)};
    }
    return std::unexpected(AiError::of(AiCode::image_not_found));
}

std::expected<std::vector<std::string>, AiError> reference_args(const stdfs::path& images,
                                                                const std::vector<std::string>& references) {
    std::vector<std::string> args;
    for (const auto& reference : references) {
        auto stored = stored_path(images, reference);
        if (!stored) return std::unexpected(stored.error());
        args.push_back("-i");
        args.push_back(stored->path.string());
    }
    return args;
}

}  // namespace quill::tollan::run::codex_cli
