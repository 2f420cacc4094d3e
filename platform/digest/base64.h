#pragma once
// Base64 with the standard alphabet and '=' padding.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill::digest {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Strict: the length must be a multiple of four, padding only at the end, and no
// character outside the alphabet (whitespace included).
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace quill::digest
