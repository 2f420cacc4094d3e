#pragma once
// Reading JSON from the tools and from the caller without exceptions: a member of an object by
// key, its text when it is one, and the refusal text of a value of the wrong form.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill::tollan::run::json_fields {

// The member under `key`; nullptr when `object` is not an object or has no such key.
inline const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The member under `key` unless it is absent or null.
inline const nlohmann::json* present(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

// The member's text; nothing when it is absent or not a string.
inline std::optional<std::string> text_at(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// "WHAT, expected EXPECTED", the refusal of a value that is not of the form asked for.
inline std::unexpected<std::string> refuse(const std::string& what, std::string_view expected) {
    return std::unexpected(what + ", expected " + std::string(expected));
}

}  // namespace quill::tollan::run::json_fields
