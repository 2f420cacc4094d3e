/*
 * Hashes a whole buffer into 32 raw bytes, not hex; text forwards to the span overload.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quill::digest {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

}  // namespace quill::digest
