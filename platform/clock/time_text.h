#pragma once
// Time text: UTC as YYYY-MM-DDTHH:MM:SSZ, whole seconds, the form the page uses too.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quill::clock {

// Room for the longest text write_time_text can produce (a 64-bit year included).
inline constexpr std::size_t time_text_capacity = 48;

// Writes the time text of `unix_seconds` into `out` and answers its length, or 0 for a
// time before 1970. Allocates nothing, so a signal handler may call it.
std::size_t write_time_text(std::int64_t unix_seconds, char (&out)[time_text_capacity]) noexcept;

// The time text of a moment (the fraction dropped), or nothing before 1970.
std::optional<std::string> iso_no_millis(std::chrono::system_clock::time_point moment);

}  // namespace quill::clock
