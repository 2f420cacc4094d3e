/*
 * Appends JSON to one growing string, copying stretches that need no escape in bulk. `string`
 * alternates between `plain_run`, which skips ordinary ASCII eight bytes at a time, and a closer
 * look at the byte where it stopped. `key` builds on `string`, and commas and brackets are left to
 * the caller through `raw`.
 */
#include "src/pool/json_writer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/fs/utf8.h"

namespace quill::pool {

namespace {

bool is_plain(char c) {
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80;
}

// The length of the run from `from` that goes out as it is: ASCII but for quotes, backslashes
// and control characters. Words of eight such bytes are passed whole.
std::size_t plain_run(std::string_view value, std::size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto has_zero_byte = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
    std::size_t at = from;
    for (; at + 8 <= value.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, value.data() + at, 8);
        // A byte under 0x20 borrows into its top bit when 0x20 is subtracted, and XOR turns a
        // quote or backslash into the zero byte that `has_zero_byte` looks for. The result tells
        // just that such a byte exists; the loop below finds where.
        const std::uint64_t special = (word & highs) | ((word - 0x20 * ones) & ~word & highs) |
                                      has_zero_byte(word ^ ('"' * ones)) | has_zero_byte(word ^ ('\\' * ones));
        if (special != 0) break;
    }
    while (at < value.size() && is_plain(value[at])) ++at;
    return at - from;
}

}  // namespace

void JsonWriter::string(std::string_view value) {
    const std::size_t start = text.size();
    text.push_back('"');
    std::size_t copied = 0;
    for (std::size_t i = plain_run(value, 0); i < value.size(); i += plain_run(value, i)) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            const std::size_t length = fs::utf8_sequence_length(value, i);
            if (length == 0) {
                // Takes back the opening quote and all that was copied, since the library writes
                // the whole string again, quotes included.
                text.resize(start);
                raw(nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                return;
            }
            // `copied` stays put, so the character goes out with the next bulk append.
            i += length;
            continue;
        }
        text.append(value.substr(copied, i - copied));
        escape(static_cast<char>(c));
        copied = ++i;
    }
    text.append(value.substr(copied));
    text.push_back('"');
}

void JsonWriter::key(std::string_view name) {
    string(name);
    text.push_back(':');
}

void JsonWriter::escape(char c) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
        case '"': raw("\\\""); break;
        case '\\': raw("\\\\"); break;
        case '\b': raw("\\b"); break;
        case '\f': raw("\\f"); break;
        case '\n': raw("\\n"); break;
        case '\r': raw("\\r"); break;
        case '\t': raw("\\t"); break;
        default:
            raw("\\u00");
            text.push_back(hex[(c >> 4) & 0xf]);
            text.push_back(hex[c & 0xf]);
    }
}

}  // namespace quill::pool
