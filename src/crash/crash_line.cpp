/*
 * Builds the record in one pass: the constructor puts fixed JSON text and digits as they are, and
 * sends the file and message through put_json_text, which cuts and escapes them. Both methods
 * append at size_, so the order of calls is the order of the fields.
 */
#include "src/crash/crash_line.h"

#include <charconv>

#include "platform/clock/time_text.h"
#include "platform/fs/utf8.h"

namespace quill::crash {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The escape of a byte below 0x80 that JSON needs escaped, or empty.
std::string_view short_escape(char byte) noexcept {
    switch (byte) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return {};
    }
}

}  // namespace

CrashLine::CrashLine(std::optional<SourcePlace> place, std::string_view message,
                     std::optional<std::int64_t> unix_seconds) noexcept {
    put("{\"location\":");
    if (place) {
        // The largest 32-bit line number, 4294967295, takes ten digits, so the conversion fits.
        char line_digits[12];
        char* digits_end = std::to_chars(line_digits, line_digits + sizeof line_digits, place->line).ptr;
        put("\"");
        put_json_text(place->file, max_file_characters);
        put(":");
        put({line_digits, static_cast<std::size_t>(digits_end - line_digits)});
        put("\"");
    } else {
        put("null");
    }
    put(",\"message\":\"");
    put_json_text(message, max_message_characters);
    put("\",\"ts\":");
    char time_text[clock::time_text_capacity];
    // A length of zero stands for no usable time and gives null.
    const std::size_t time_length = unix_seconds ? clock::write_time_text(*unix_seconds, time_text) : 0;
    if (time_length == 0) {
        put("null");
    } else {
        put("\"");
        put({time_text, time_length});
        put("\"");
    }
    put("}\n");
}

// Does not check bounds: the two character caps, at six bytes each, and the 128 spare bytes must
// cover everything the constructor puts.
void CrashLine::put(std::string_view bytes) noexcept {
    for (char byte : bytes) bytes_[size_++] = byte;
}

void CrashLine::put_json_text(std::string_view text, std::size_t max_characters) noexcept {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t pos = 0;
    // Counts characters, not bytes, so a cut never splits a sequence; each replaced byte counts as
    // one too.
    for (std::size_t characters = 0; characters < max_characters && pos < text.size(); ++characters) {
        const std::size_t length = fs::utf8_sequence_length(text, pos);
        if (length == 0) {
            put(replacement_character);
            ++pos;
            continue;
        }
        const char byte = text[pos];
        if (length > 1) {
            put(text.substr(pos, length));
        } else if (const std::string_view escape = short_escape(byte); !escape.empty()) {
            put(escape);
        } else if (static_cast<unsigned char>(byte) < 0x20) {
            const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            put({escaped, sizeof escaped});
        } else {
            put({&byte, 1});
        }
        pos += length;
    }
}

}  // namespace quill::crash
