#pragma once
// The job runner's image store: each picture filed once under the SHA-256 of its bytes
// (its content name), found again by that name, and handed to Codex as a reference.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tollan/core/codex_image.h"
#include "tollan/run/error.h"

namespace quill::tollan::run::codex_cli {

// A picture as the store holds it, with the model that made it.
struct GenerateResult {
    std::string image;  // the content name: 64 lower-case hexadecimal digits
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string model;
    bool operator==(const GenerateResult&) const = default;
};
void to_json(nlohmann::json& json, const GenerateResult& result);

// Written in one step (synced, then renamed), so a picture is either whole or absent.
std::expected<GenerateResult, AiError> store_image(const std::filesystem::path& folder, const Bytes& bytes,
                                                   std::string model);

struct StoredPicture {
    std::filesystem::path path;
    std::string media_type;
    bool operator==(const StoredPicture&) const = default;
};
// The stored picture of a content name (64 hexadecimal digits in either case).
std::expected<StoredPicture, AiError> stored_path(const std::filesystem::path& folder, std::string_view name);

struct ImageInfo {
    std::string extension;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageInfo&) const = default;
};
ImageInfo image_info(const Bytes& bytes);

// `-i` and the stored path of each reference, in order; the first failure wins.
std::expected<std::vector<std::string>, AiError> reference_args(const std::filesystem::path& images,
                                                                const std::vector<std::string>& references);

}  // namespace quill::tollan::run::codex_cli
