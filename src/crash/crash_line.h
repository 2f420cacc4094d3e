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

class CrashLine {
public:
    // {"location":null,"message":…,"ts":…} and a line feed. Neither an uncaught
    // exception nor a signal carries a source location, so `location` is always null.
    // Bytes of the message that are not UTF-8 become U+FFFD.
    CrashLine(std::string_view message, std::optional<std::int64_t> unix_seconds) noexcept;

    std::string_view text() const noexcept { return {bytes_, size_}; }

private:
    void put(std::string_view bytes) noexcept;
    void put_message(std::string_view message) noexcept;

    // Each character takes at most six bytes (a \u00XX escape).
    char bytes_[max_message_characters * 6 + 128];
    std::size_t size_ = 0;
};

}  // namespace quill::crash
