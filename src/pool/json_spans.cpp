/*
 * Finds the ends of JSON values by scanning bytes, so that callers get views into the text instead
 * of a tree. `next_value` looks at the first character to choose a scanner, and `Items` calls it
 * to walk one array or object. The scanners count on well-formed text, in which each quote and
 * bracket has its partner. `string_of` and `compact_of` return the original bytes where these
 * already serve and otherwise go through the JSON library, with the result kept in the caller's
 * `scratch`.
 */
#include "src/pool/json_spans.h"

#include <cstring>

#include "platform/text/outside_json.h"

namespace quill::pool::json_spans {

namespace {

using Json = nlohmann::json;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(std::string_view text, std::size_t& at) {
    while (at < text.size() && is_space(text[at])) ++at;
}

// The position just past the closing quote of the string opening at `at`. A quote ends the
// string unless an odd number of backslashes stands before it.
std::size_t string_end(std::string_view text, std::size_t at) {
    for (std::size_t from = at + 1;;) {
        const auto* quote = static_cast<const char*>(std::memchr(text.data() + from, '"', text.size() - from));
        const auto found = static_cast<std::size_t>(quote - text.data());
        // The opening quote stops this count at the latest. In `"a\\"` two backslashes precede the
        // last quote, so they escape each other and the string ends there; with one backslash the
        // search goes on.
        std::size_t backslashes = 0;
        while (text[found - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return found + 1;
        from = found + 1;
    }
}

std::size_t container_end(std::string_view text, std::size_t at) {
    std::size_t depth = 0;
    for (;;) {
        switch (text[at]) {
            // Strings are skipped whole, so a bracket inside one does not change the depth:
            // `["]"]` ends at its fifth character.
            case '"': at = string_end(text, at); continue;
            case '[':
            case '{': ++depth; break;
            case ']':
            case '}':
                if (--depth == 0) return at + 1;
                break;
            default: break;
        }
        ++at;
    }
}

std::size_t scalar_end(std::string_view text, std::size_t at) {
    while (at < text.size() && !is_space(text[at]) && text[at] != ',' && text[at] != ']' && text[at] != '}') ++at;
    return at;
}

// Whether the value at `at` is written as the library writes it, moving `at` past it: no
// space, object keys in ascending byte order without escapes, only the escapes the library
// writes itself, and whole numbers in plain digits that fit a 64-bit integer. Anything else
// is left to the library's writer.
bool written_compact(std::string_view text, std::size_t& at, std::size_t depth) {
    if (at >= text.size() || depth > text::json_max_depth) return false;
    switch (text[at]) {
        case '"':
            for (++at; text[at] != '"'; ++at) {
                if (text[at] == '\\' && std::strchr("\"\\bfnrt", text[++at]) == nullptr) return false;
            }
            ++at;
            return true;
        case '[':
            if (text[++at] == ']') return ++at, true;
            for (;;) {
                if (!written_compact(text, at, depth + 1)) return false;
                if (text[at] == ']') return ++at, true;
                if (text[at++] != ',') return false;
            }
        case '{': {
            if (text[++at] == '}') return ++at, true;
            std::string_view previous_key;
            for (bool first = true;; first = false) {
                if (text[at] != '"') return false;
                const std::size_t end = string_end(text, at);
                const std::string_view key = text.substr(at + 1, end - at - 2);
                // An equal key is refused too, because the library's object holds a key once.
                if (key.find('\\') != std::string_view::npos || (!first && key <= previous_key)) return false;
                previous_key = key;
                at = end;
                if (text[at++] != ':' || !written_compact(text, at, depth + 1)) return false;
                if (text[at] == '}') return ++at, true;
                if (text[at++] != ',') return false;
            }
        }
        case 't':
        case 'n': at += 4; return true;
        case 'f': at += 5; return true;
        default: {
            const std::size_t start = at;
            if (text[at] == '-') ++at;
            const std::size_t digits_start = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            const std::size_t digits = at - digits_start;
            // Eighteen digits stay below 2^63, about 9.2 x 10^18, so the range needs no further
            // check.
            if (digits == 0 || digits > 18 || text.substr(start, at - start) == "-0") return false;
            // Fractions and exponents may be spelled differently by the library, as 1e2 and 100.0.
            return at == text.size() || (text[at] != '.' && text[at] != 'e' && text[at] != 'E');
        }
    }
}

}  // namespace

std::string_view next_value(std::string_view text, std::size_t& at) {
    skip_space(text, at);
    const std::size_t start = at;
    switch (text[at]) {
        case '"': at = string_end(text, at); break;
        case '[':
        case '{': at = container_end(text, at); break;
        default: at = scalar_end(text, at);
    }
    return text.substr(start, at - start);
}

std::optional<std::string_view> Items::next(std::string_view* key) {
    skip_space(text_, at_);
    // `at_` stays on the closing bracket, so further calls also return nothing.
    if (text_[at_] == ']' || text_[at_] == '}') return std::nullopt;
    if (text_[0] == '{') {
        const std::string_view name = next_value(text_, at_);
        if (key != nullptr) *key = name;
        skip_space(text_, at_);
        ++at_;  // the colon
    }
    const std::string_view value = next_value(text_, at_);
    skip_space(text_, at_);
    if (text_[at_] == ',') ++at_;
    return value;
}

bool is_object(std::string_view value) { return value.front() == '{'; }
bool is_array(std::string_view value) { return value.front() == '['; }
bool is_string(std::string_view value) { return value.front() == '"'; }

Json value_of(std::string_view value) {
    auto parsed = text::parse_outside_json(value);
    return parsed ? std::move(*parsed) : Json(Json::value_t::discarded);
}

std::string_view string_of(std::string_view value, std::string& scratch) {
    const std::string_view inner = value.substr(1, value.size() - 2);
    // Without a backslash the bytes between the quotes are the string itself. The view points into
    // `value` here and into `scratch` below, so it lasts as long as that one does.
    if (inner.find('\\') == std::string_view::npos) return inner;
    scratch = value_of(value).get<std::string>();
    return scratch;
}

std::string_view compact_of(std::string_view value, std::string& scratch) {
    std::size_t at = 0;
    // Both conditions matter: `1 ` is compact up to its space, but the leftover byte sends it to
    // the library, which drops the space.
    if (written_compact(value, at, 0) && at == value.size()) return value;
    scratch = value_of(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    return scratch;
}

}  // namespace quill::pool::json_spans
