/*
 * Judges strings by length, first character and a fixed ASCII set, or by membership in a short
 * list, and keeps no state.
 */
#include "option_checks.h"

#include <algorithm>
#include <array>

namespace quill::runners {
namespace {

// Written out as ranges because std::isalnum follows the C locale and is undefined for negative
// char values.
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_conversation_id(std::string_view id) {
    // The emptiness test must come first, since front() on an empty view is undefined.
    if (id.empty() || id.size() > 128 || id.front() == '-') return false;
    return std::ranges::all_of(id, [](char c) { return ascii_alnum(c) || c == '-'; });
}

bool is_model_name(std::string_view model) {
    if (model.empty() || model.size() > 100 || !ascii_alnum(model.front())) return false;
    return std::ranges::all_of(model, [](char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool is_effort(std::string_view effort) {
    constexpr std::array<std::string_view, 5> efforts = {"low", "medium", "high", "xhigh", "max"};
    return std::ranges::find(efforts, effort) != efforts.end();
}

bool is_plain_word(std::string_view word) {
    return !word.empty() && std::ranges::all_of(word, [](char c) { return ascii_alnum(c) || c == '_' || c == '-'; });
}

}  // namespace quill::runners
