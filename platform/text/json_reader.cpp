/*
 * Reads a JSON text in one forward pass of recursive descent, either building an nlohmann::json
 * value or only checking the grammar. One cursor runs over the caller's bytes, and each read
 * starts at the first byte of its construct and leaves the cursor just past it. Passing a null
 * destination down through the same functions turns reading into checking, so both entry points
 * accept by the same code. A false from any step ends the whole read, which is why nothing rewinds
 * the cursor or clears a half-built value.
 */
#include "json_reader.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace quill::text {

namespace {

using Json = nlohmann::json;

// Serves one text: the cursor is not reset, so a second document() would start where the first
// ended. It holds pointers into the text, which must outlive it.
class Reader {
public:
    // The size is kept on its own because at_ moves, and decoded() needs the length of the whole
    // text.
    Reader(std::string_view text, std::size_t max_depth)
        : at_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth), size_(text.size()) {}

    // Reads the whole text into `out`, or only checks it when `out` is null.
    bool document(Json* out) {
        skip_space();
        if (!read_value(out, 0)) return false;
        skip_space();
        // Anything but white space after the value refuses the text, so "1 2" fails here although
        // its first value was read.
        return at_ == end_;
    }

private:
    const char* at_;
    const char* end_;
    std::size_t max_depth_;
    std::size_t size_;
    // Strings are decoded here before they are kept: no string decodes longer than the text
    // it stands in, so the space is taken once, as large as the text, and never grows.
    // Pages the strings never reach are never touched.
    std::unique_ptr<char[]> decoded_;

    char* decoded() {
        // Plain new char[] leaves the bytes uninitialised; std::make_unique would write zeros over
        // the whole buffer. All strings share it from its start, so each must be copied out before
        // the next one is read.
        if (!decoded_) decoded_.reset(new char[size_]);
        return decoded_.get();
    }

    void skip_space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    }

    bool literal(std::string_view word) {
        // The length is compared first, so the view never reaches past the end of the text.
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // Every read below keeps what it reads in its destination, or only checks when that is null.
    bool read_value(Json* out, std::size_t depth) {
        if (at_ == end_) return false;
        switch (*at_) {
            // The outermost container has depth 1, so a limit of 256 takes 256 nested levels and
            // refuses the 257th.
            case '{': return read_object(out, depth + 1);
            case '[': return read_array(out, depth + 1);
            case '"': {
                if (out == nullptr) return read_string(nullptr);
                std::string text;
                if (!read_string(&text)) return false;
                *out = std::move(text);
                return true;
            }
            // The value is stored before the word is checked; on a misspelt word the false result
            // discards it with everything else.
            case 't': return keep(out, true) && literal("true");
            case 'f': return keep(out, false) && literal("false");
            case 'n': return keep(out, nullptr) && literal("null");
            // Any other byte lands here, including a stray ']' or ','; read_number refuses what
            // does not begin with a minus sign or a digit.
            default: return read_number(out);
        }
    }

    // Answers true in both modes so that callers can chain it or return it directly.
    static bool keep(Json* out, Json value) {
        if (out != nullptr) *out = std::move(value);
        return true;
    }

    bool read_array(Json* out, std::size_t depth) {
        // Tested before the recursion goes further, which bounds the stack used by hostile nesting
        // in checking mode too.
        if (depth > max_depth_) return false;
        ++at_;
        Json::array_t* elements = nullptr;
        if (out != nullptr) {
            *out = Json::array();
            elements = &out->get_ref<Json::array_t&>();
        }
        skip_space();
        // The empty array is settled before the loop, so the loop can demand a value after every
        // comma: "[1,]" fails because ']' starts no value.
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            skip_space();
            // The element is read in place. The reference from emplace_back stays valid because
            // this vector does not grow again until read_value has returned.
            if (!read_value(elements != nullptr ? &elements->emplace_back() : nullptr, depth)) return false;
            skip_space();
            if (at_ == end_) return false;
            if (*at_ == ']') {
                ++at_;
                return true;
            }
            if (*at_++ != ',') return false;
        }
    }

    bool read_object(Json* out, std::size_t depth) {
        if (depth > max_depth_) return false;
        ++at_;
        Json::object_t* members = nullptr;
        if (out != nullptr) {
            *out = Json::object();
            members = &out->get_ref<Json::object_t&>();
        }
        skip_space();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            return true;
        }
        // One key string serves all members and keeps its capacity; insert_or_assign copies it, so
        // clearing it for the next member leaves the stored key alone.
        std::string key;
        for (;;) {
            skip_space();
            if (at_ == end_ || *at_ != '"') return false;
            key.clear();
            if (!read_string(members != nullptr ? &key : nullptr)) return false;
            skip_space();
            if (at_ == end_ || *at_++ != ':') return false;
            skip_space();
            // A key given twice keeps its last value, as the library's parser does.
            Json value;
            if (!read_value(members != nullptr ? &value : nullptr, depth)) return false;
            if (members != nullptr) members->insert_or_assign(key, std::move(value));
            skip_space();
            if (at_ == end_) return false;
            if (*at_ == '}') {
                ++at_;
                return true;
            }
            if (*at_++ != ',') return false;
        }
    }

    // Four hex digits after "\u".
    bool read_hex4(std::uint32_t& unit) {
        // Checked once for all four digits, so the loop can advance without testing the end.
        if (end_ - at_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *at_++;
            // Each digit moves the earlier ones up four bits: "00e9" passes through 0, 0, 0xE and
            // ends at 0xE9.
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // Writes one to four bytes without a bounds check, relying on the buffer being as large as the
    // text: an escape of six bytes gives at most three, a surrogate pair of twelve gives four. For
    // example 0xE9 becomes 0xC3 0xA9. Surrogates never arrive, as read_escape refuses or combines
    // them.
    static char* write_utf8(char* out, std::uint32_t code) {
        if (code < 0x80) {
            *out++ = static_cast<char>(code);
        } else if (code < 0x800) {
            *out++ = static_cast<char>(0xC0 | (code >> 6));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (code >> 12));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        }
        return out;
    }

    // Decodes the escape after a backslash to `out`, which moves past it; null only checks.
    bool read_escape(char*& out) {
        if (at_ == end_) return false;
        char plain = 0;
        switch (*at_++) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': break;
            default: return false;
        }
        if (plain != 0) {
            if (out != nullptr) *out++ = plain;
            return true;
        }
        std::uint32_t unit = 0;
        if (!read_hex4(unit)) return false;
        // A low half with no high half before it names no character.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must be followed by its low half.
            std::uint32_t low = 0;
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
            at_ += 2;
            if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: for D83D DE00, 0x10000 + (0x3D << 10) + 0x200 gives
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out != nullptr) out = write_utf8(out, unit);
        return true;
    }

    // The length of the well-formed UTF-8 sequence at `at_` (RFC 3629), or 0.
    std::size_t utf8_length() const {
        const auto byte = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(at_[i]); };
        // The bound is tested before the byte is read, so a sequence cut off by the end of the
        // text gives 0.
        const auto in = [&](std::ptrdiff_t i, unsigned char low, unsigned char high) {
            return end_ - at_ > i && byte(i) >= low && byte(i) <= high;
        };
        const unsigned char lead = byte(0);
        // C0 and C1 could only begin overlong forms. The narrower second-byte ranges below do the
        // same work: E0 and F0 exclude overlong forms, ED excludes the surrogates, and F4 stops at
        // U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
        if (lead == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
        }
        if (lead == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
        if (lead == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        if (lead >= 0xF1 && lead <= 0xF3) {
            return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        }
        if (lead == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    // The end of the run from `at_` that a string holds as it stands: ASCII but for quotes,
    // backslashes and control characters. Words of eight such bytes are passed whole.
    const char* plain_end() const {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        const auto has_zero_byte = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
        const char* at = at_;
        for (; end_ - at >= 8; at += 8) {
            // memcpy reads the word at any alignment.
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            // The four terms flag bytes from 0x80 up, bytes below 0x20, quotes and backslashes;
            // the XOR turns a wanted byte into zero. A borrow may also flag the byte above a true
            // match, but never in a word without one, so only zero or non-zero is used and the
            // loop below finds the position.
            const std::uint64_t special = (word & highs) | ((word - 0x20 * ones) & ~word & highs) |
                                          has_zero_byte(word ^ ('"' * ones)) | has_zero_byte(word ^ ('\\' * ones));
            if (special != 0) break;
        }
        // Handles the word that stopped the loop above as well as the last bytes, fewer than
        // eight.
        while (at != end_) {
            const auto c = static_cast<unsigned char>(*at);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++at;
        }
        return at;
    }

    // Copies runs of plain characters and well-formed multi-byte sequences whole; escapes are
    // decoded one by one.
    bool read_string(std::string* out) {
        // Callers have already seen the opening quote here.
        ++at_;
        char* const start = out != nullptr ? decoded() : nullptr;
        char* written = start;
        const char* run = at_;
        for (;;) {
            at_ = plain_end();
            if (at_ == end_) return false;
            const auto c = static_cast<unsigned char>(*at_);
            if (c >= 0x80) {
                const std::size_t length = utf8_length();
                if (length == 0) return false;
                // Only the cursor moves; `run` stays behind, so the sequence is copied later with
                // the plain bytes around it.
                at_ += length;
                continue;
            }
            // The pending run must be written before the escape that follows it, or the output
            // would be out of order.
            if (written != nullptr) {
                std::memcpy(written, run, static_cast<std::size_t>(at_ - run));
                written += at_ - run;
            }
            if (c == '"') {
                ++at_;
                if (out != nullptr) out->assign(start, written);
                return true;
            }
            if (c < 0x20) return false;
            ++at_;
            // Passed by reference, so the next run is written after the decoded character; when
            // only checking it stays null.
            if (!read_escape(written)) return false;
            run = at_;
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Integers without fraction or exponent become signed (negative) or unsigned numbers,
    // and floating point when they do not fit, as the library's parser reads them.
    bool read_number(Json* out) {
        const char* start = at_;
        const bool negative = at_ != end_ && *at_ == '-';
        if (negative) ++at_;
        if (at_ == end_ || !is_digit(*at_)) return false;
        // A leading zero stands alone: for "01" the read ends after the 0, and the caller then
        // refuses the 1.
        if (*at_ == '0') {
            ++at_;
        } else {
            while (at_ != end_ && is_digit(*at_)) ++at_;
        }
        bool whole = true;
        if (at_ != end_ && *at_ == '.') {
            whole = false;
            ++at_;
            if (at_ == end_ || !is_digit(*at_)) return false;
            while (at_ != end_ && is_digit(*at_)) ++at_;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            whole = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (at_ == end_ || !is_digit(*at_)) return false;
            while (at_ != end_ && is_digit(*at_)) ++at_;
        }
        // strtoll and strtoull need a terminating NUL, which a string_view does not promise.
        const std::string token(start, at_);
        if (whole) {
            char* stop = nullptr;
            // These functions set errno on overflow but do not clear it on success, so an old
            // value would look like a failure.
            errno = 0;
            if (negative) {
                const long long value = std::strtoll(token.c_str(), &stop, 10);
                if (errno == 0) return keep(out, static_cast<Json::number_integer_t>(value));
            } else {
                const unsigned long long value = std::strtoull(token.c_str(), &stop, 10);
                // On overflow control falls through to the floating-point read:
                // 18446744073709551616, one past the largest 64-bit unsigned value, becomes a
                // double.
                if (errno == 0) return keep(out, static_cast<Json::number_unsigned_t>(value));
            }
        }
        // Read without the locale, whose decimal point may be a comma. A number beyond the
        // range of a double is left to the library's parser.
        double value = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error != std::errc() || end != token.data() + token.size()) return false;
        return keep(out, static_cast<Json::number_float_t>(value));
    }
};

}  // namespace

std::optional<nlohmann::json> read_json(std::string_view text, std::size_t max_depth) {
    Json value;
    // A failed read may leave `value` partly filled; it is dropped here and never reaches the
    // caller.
    if (!Reader(text, max_depth).document(&value)) return std::nullopt;
    return value;
}

// Uses the default nesting limit, so it can differ from a read_json call given another one. With
// no destination, the decoding buffer is never allocated.
bool is_json(std::string_view text) { return Reader(text, json_max_depth).document(nullptr); }

}  // namespace quill::text
