/*
 * Cuts tool output down to what a short failure text can quote, and spots a lost sign-in in it.
 * first_line relies on trim to judge whether a line is blank. login_gone is a plain substring
 * search, so its caller must pass the text through lower_ascii first.
 */
#include "codex_text.h"

#include <array>

namespace quill::codex {

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string first_line(std::string_view text, std::size_t limit) {
    std::size_t start = 0;
    // After the last line start becomes text.size() + 1, which ends the loop; an empty text takes
    // one harmless pass.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        if (!line.empty()) {
            std::size_t characters = 0;
            for (std::size_t i = 0; i < line.size(); ++i) {
                // A character begins at every byte that is not a UTF-8 continuation byte.
                if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
                // Cutting at the first byte of the next character keeps UTF-8 sequences whole:
                // with limit 2, "aéb" is cut at byte 3 and gives "aé…".
                if (characters == limit) return line.substr(0, i) + "…";
                ++characters;
            }
            return line;
        }
        start = end + 1;
    }
    return {};
}

bool login_gone(std::string_view lower_text) {
    constexpr std::array<std::string_view, 7> phrases = {"not logged in",   "unauthorized",           "please log in",
                                                         "codex login",     "could not be refreshed", "sign in again",
                                                         "signing in again"};
    for (const auto phrase : phrases) {
        if (lower_text.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace quill::codex
