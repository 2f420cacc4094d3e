/*
 * Converts between bytes and Base64 text by packing three bytes into a 24-bit group and cutting it
 * into four 6-bit values. The decoder runs the same grouping backwards through a reverse table
 * built from the alphabet at compile time, so the two directions cannot drift apart.
 */
#include "base64.h"

#include <array>

namespace quill::digest {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t not_in_alphabet = 0xff;

// Indexed by the unsigned byte value, so bytes above 127 stay in range; whatever is not in the
// alphabet, '=' included, keeps the marker, which no 6-bit value can equal.
constexpr std::array<std::uint8_t, 256> decoding_table = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(not_in_alphabet);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes remain and the missing ones count as zero bits. "M" (77) becomes "TQ=="
        // and "Ma" becomes "TWE=".
        const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::unexpected("base64: length " + std::to_string(text.size()) + " is not a multiple of 4");
    }
    std::size_t padding = 0;
    // Reading the second-last character is in range because a non-empty text has at least four by
    // now. Any further '=' stays in the data and fails the table lookup, so "====" is rejected at
    // offset 0.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    const std::size_t data_length = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < data_length; ++i) {
        const std::uint8_t value = decoding_table[static_cast<unsigned char>(text[i])];
        if (value == not_in_alphabet) {
            return std::unexpected("base64: invalid character at offset " + std::to_string(i));
        }
        group = (group << 6) | value;
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    // Two characters hold 12 bits, of which the top 8 are the byte: "TQ==" gives 19 * 64 + 16 =
    // 1232, and 1232 >> 4 = 77. Three characters hold 18 bits, and the lowest 2 are dropped.
    if (padding == 2) {
        bytes.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (padding == 1) {
        bytes.push_back(static_cast<std::uint8_t>(group >> 10));
        bytes.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return bytes;
}

}  // namespace quill::digest
