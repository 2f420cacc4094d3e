#pragma once
// Texts one or two bytes away from a valid one find the corners a table of cases misses: each
// change overwrites, inserts or erases one byte, drawn from the bytes that matter to a reader.

#include <random>
#include <string>
#include <string_view>

namespace quill::testing {

inline std::string damaged_text(std::string text, std::string_view bytes, std::mt19937& random) {
    const int changes = 1 + static_cast<int>(random() % 2);
    for (int change = 0; change < changes; ++change) {
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
            case 0: text[at] = bytes[random() % bytes.size()]; break;
            case 1: text.insert(at, 1, bytes[random() % bytes.size()]); break;
            default: text.erase(at, 1);
        }
    }
    return text;
}

}  // namespace quill::testing
