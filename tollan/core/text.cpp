/*
 * Turns raw program output into text that can be searched, shown or sent on. The functions that
 * answer views copy nothing: their results point into the caller's text, which must outlive them.
 * Those that answer strings build a new text in one pass from left to right, and the filter for
 * Codex's notice relies on the line splitting and trimming defined here.
 */
#include "text.h"

#include "platform/fs/utf8.h"

namespace quill::tollan {

namespace {
constexpr std::string_view white_space = " \t\r\n\f\v";
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) return {};
    // A byte that is not white space exists by now, so the second search cannot fail. For " ab "
    // first is 1 and the last match 2, which gives length 2.
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

std::string_view trim_end(std::string_view text) {
    const auto last = text.find_last_not_of(white_space);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // For "a\r\n\nb" the views are "a", "" and "b"; empty text gives no lines at all.
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (const std::size_t length = fs::utf8_sequence_length(bytes, at); length > 0) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            // The three UTF-8 bytes of U+FFFD. Moving on by a single byte lets a valid character
            // right after a bad byte survive.
            text.append("\xEF\xBF\xBD");
            ++at;
        }
    }
    return text;
}

std::string without_terminal_codes(std::string_view text) {
    constexpr char escape = '\x1B';
    constexpr char bell = '\x07';
    std::string plain;
    plain.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != escape) {
            plain.push_back(text[at++]);
            continue;
        }
        ++at;
        if (at >= text.size()) break;
        if (text[at] == '[') {
            // Parameters and intermediates, then one final byte from '@' to '~'.
            ++at;
            while (at < text.size() && (text[at] < '@' || text[at] > '~')) ++at;
            ++at;
        } else if (text[at] == ']') {
            // Ended by a bell or by ESC '\\'.
            ++at;
            while (at < text.size() && text[at] != bell && text[at] != escape) ++at;
            // ESC '\\' takes two bytes and a bell one. An unfinished sequence may push `at` past
            // the end, which the loop conditions allow for.
            at += at < text.size() && text[at] == escape ? 2 : 1;
        } else {
            ++at;
        }
    }
    return plain;
}

std::string without_codex_notices(std::string_view errors) {
    std::string kept;
    for (const auto line : split_lines(errors)) {
        if (trim(line) == "Reading prompt from stdin...") continue;
        // Kept lines end in one line feed, even where the input had CRLF or no final line end.
        kept.append(line);
        kept.push_back('\n');
    }
    return kept;
}

}  // namespace quill::tollan
