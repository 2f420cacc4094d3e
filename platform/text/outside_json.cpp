#include "platform/text/outside_json.h"

#include <optional>

namespace quill::text {

namespace {

// Why the text may not reach the library's parser, if it may not.
std::optional<std::string> refusal(std::string_view text) {
    // A NUL is never part of a JSON text; some of the library's inputs stop at one and would
    // take the part before it for the whole.
    if (text.find('\0') != std::string_view::npos) return "JSON text holds a NUL byte";
    if (nested_deeper_than(text, json_max_depth)) {
        return "JSON text nests deeper than " + std::to_string(json_max_depth) + " levels";
    }
    return std::nullopt;
}

template <typename Value>
std::expected<Value, std::string> parse_checked(std::string_view text) {
    if (auto refused = refusal(text)) return std::unexpected(std::move(*refused));
    try {
        return Value::parse(text);
    } catch (const nlohmann::json::parse_error& failure) {
        return std::unexpected(std::string(failure.what()));
    }
}

}  // namespace

bool nested_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text) {
    // The fast reader takes the usual texts and is bounded itself; what it leaves goes to the
    // library, after the checks.
    if (auto read = read_json(text)) return std::move(*read);
    return parse_checked<nlohmann::json>(text);
}

nlohmann::json outside_json_or_discarded(std::string_view text) {
    auto parsed = parse_outside_json(text);
    return parsed ? std::move(*parsed) : nlohmann::json(nlohmann::json::value_t::discarded);
}

std::expected<nlohmann::ordered_json, std::string> parse_outside_ordered_json(std::string_view text) {
    return parse_checked<nlohmann::ordered_json>(text);
}

}  // namespace quill::text
