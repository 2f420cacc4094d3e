#include "text.h"

#include "platform/fs/utf8.h"

namespace quill::tollan {

namespace {
constexpr std::string_view white_space = " \t\r\n\f\v";
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) return {};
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
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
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
            text.append("\xEF\xBF\xBD");
            ++at;
        }
    }
    return text;
}

}  // namespace quill::tollan
