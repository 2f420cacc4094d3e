#pragma once
// The progress messages of a chat turn: compact JSON objects of two keys in alphabetical
// order, `kind` first ("stage" with a `label`, "delta" with `text`, "tool" with `name`).

#include <string>
#include <string_view>

namespace quill::runners {

std::string stage_message(std::string_view label);
std::string delta_message(std::string_view text);
std::string tool_message(std::string_view name);

}  // namespace quill::runners
