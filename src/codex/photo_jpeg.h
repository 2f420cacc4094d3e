#pragma once
// Stored photos are compact JPEGs: at most 840 pixels wide, quality 85.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill::codex {

using Bytes = std::vector<std::uint8_t>;

std::expected<Bytes, std::string> compress_photo_jpeg(const Bytes& picture);

// Width and height as an image reader tells them from the content; failing that, the
// PNG header's fields; else none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size(const Bytes& picture);

}  // namespace quill::codex
