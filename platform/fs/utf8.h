#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quill::fs {

// One step of a strict UTF-8 walk: the length of the well-formed sequence at `pos`,
// or 0 when the bytes there are not one (overlong forms, surrogates and values above
// U+10FFFF included). Allocates nothing, so the crash recorder may use it too.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos) noexcept;

bool is_valid_utf8(std::string_view bytes) noexcept;

// The bytes as UTF-8 text, every byte that does not start a well-formed sequence
// replaced by U+FFFD; valid input comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace quill::fs
