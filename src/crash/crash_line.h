#pragma once
// One crash record as a compact JSON line, built in a fixed buffer without allocating
// so that a signal handler can build it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quill::crash {

// The message is cut to this many characters (Unicode scalar values).
inline constexpr std::size_t max_message_characters = 500;

// Where in the source a fatal error was reported.
struct SourcePlace {
    std::string_view file;
    std::uint_least32_t line;
};

class CrashLine {
public:
    // {"location":…,"message":…,"ts":…} and a line feed; null for a missing place or
    // time. Bytes that are not UTF-8 become U+FFFD.
    CrashLine(std::optional<SourcePlace> place, std::string_view message,
              std::optional<std::int64_t> unix_seconds) noexcept;

    std::string_view text() const noexcept { return {bytes_, size_}; }

private:
    // Source file paths are short; the cap only keeps the line inside its buffer.
    static constexpr std::size_t max_file_characters = 1000;

    void put(std::string_view bytes) noexcept;
    void put_json_text(std::string_view text, std::size_t max_characters) noexcept;

    // Each character takes at most six bytes (a \u00XX escape).
    char bytes_[(max_message_characters + max_file_characters) * 6 + 128];
    std::size_t size_ = 0;
};

}  // namespace quill::crash
