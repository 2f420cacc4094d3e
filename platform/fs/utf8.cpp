#include "platform/fs/utf8.h"

#include <cstdint>
#include <cstring>

namespace quill::fs {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the run of ASCII bytes from `pos`, eight at a time: most of what the
// application reads is ASCII, and a byte-by-byte check of a large file shows.
std::size_t ascii_run(std::string_view bytes, std::size_t pos) noexcept {
    const std::size_t start = pos;
    while (pos + 8 <= bytes.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + pos, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
        pos += 8;
    }
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
    return pos - start;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos) noexcept {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
    const std::size_t left = bytes.size() - pos;
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    // The allowed range of the second byte narrows for E0, ED, F0 and F4: that is what
    // shuts out overlong forms, surrogates and values past U+10FFFF.
    unsigned char second_min = 0x80, second_max = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_min = 0xA0;
        if (lead == 0xED) second_max = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_min = 0x90;
        if (lead == 0xF4) second_max = 0x8F;
    } else {
        return 0;
    }
    if (left < length || at(1) < second_min || at(1) > second_max) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(at(i))) return 0;
    }
    return length;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    for (std::size_t pos = 0; pos < bytes.size();) {
        pos += ascii_run(bytes, pos);
        if (pos == bytes.size()) break;
        const std::size_t length = utf8_sequence_length(bytes, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t ascii = ascii_run(bytes, pos);
        text.append(bytes.substr(pos, ascii));
        pos += ascii;
        if (pos == bytes.size()) break;
        const std::size_t length = utf8_sequence_length(bytes, pos);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            ++pos;
        } else {
            text.append(bytes.substr(pos, length));
            pos += length;
        }
    }
    return text;
}

}  // namespace quill::fs
