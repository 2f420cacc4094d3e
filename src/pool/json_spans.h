#pragma once
// A JSON text already known to be well formed, read value by value as views into it. A save
// takes thousands of questions from one pool text; a tree of them would be built only to be
// copied into rows and freed again.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill::pool::json_spans {

// The text of the value after `at` (and any space before it); `at` moves past it.
std::string_view next_value(std::string_view text, std::size_t& at);

// Steps through the elements of an array's text or the members of an object's text.
class Items {
public:
    explicit Items(std::string_view container) : text_(container), at_(1) {}

    // The next element or member value, or nothing after the last. For an object's member,
    // `key` gets the text of its key, quotes included.
    std::optional<std::string_view> next(std::string_view* key = nullptr);

private:
    std::string_view text_;
    std::size_t at_;
};

bool is_object(std::string_view value);
bool is_array(std::string_view value);
bool is_string(std::string_view value);

// The value as the JSON library holds it.
nlohmann::json value_of(std::string_view value);

// The text a string value stands for; `scratch` holds it when escapes had to be decoded.
std::string_view string_of(std::string_view value, std::string& scratch);

// The compact text the JSON library writes for the value, keys in order: the value's own
// text when it is that already, else written into `scratch`.
std::string_view compact_of(std::string_view value, std::string& scratch);

}  // namespace quill::pool::json_spans
