/*
 * Turns one entry of a command's JSON arguments into a typed value, or into an error that names
 * the key and the command. The type of the spec picks the overload. The overload fetches the entry
 * through lookup, checks its JSON type, and only then reads it. An absent key and a null are
 * treated alike: an error for the required kinds, an empty optional for the optional ones. JSON
 * types are not converted into one another, so "5" is no number and 1 is not true.
 */
#include "arguments.h"

#include <algorithm>
#include <limits>

namespace quill::app {
namespace {

using shell::Json;

// For the key `port` of the command `open` this gives: invalid argument `port` for command `open`:
// missing required key.
std::string argument_error(const ArgumentSource& source, std::string_view key, std::string_view reason) {
    std::string text = "invalid argument `";
    text += key;
    text += "` for command `";
    text += source.command;
    text += "`: ";
    text += reason;
    return text;
}

// A number is shown by its value, because the type alone would not tell why 70000 is refused as a
// port. Anything else is shown by its type name, as in "expected a string, got array".
std::string expected_but_got(std::string_view wanted, const Json& value) {
    return "expected " + std::string(wanted) + ", got " + (value.is_number() ? value.dump() : value.type_name());
}

// The value under the key, or nullptr when the key is absent or null.
const Json* lookup(const ArgumentSource& source, std::string_view key) {
    // Arguments that are not an object count as holding no keys, so a required reader reports the
    // key as missing.
    if (!source.args.is_object()) return nullptr;
    const auto found = source.args.find(key);
    if (found == source.args.end() || found->is_null()) return nullptr;
    // The pointer leads into source.args, so it holds only while those arguments live unchanged.
    return &*found;
}

}  // namespace

ArgumentResult<std::string> read_argument(const ArgumentSource& source, arg::Text spec) {
    const Json* value = lookup(source, spec.key);
    if (!value) return std::unexpected(argument_error(source, spec.key, "missing required key"));
    if (!value->is_string()) return std::unexpected(argument_error(source, spec.key, expected_but_got("a string", *value)));
    return value->get<std::string>();
}

ArgumentResult<std::optional<std::string>> read_argument(const ArgumentSource& source, arg::OptionalText spec) {
    const Json* value = lookup(source, spec.key);
    // Absence is a success holding an empty optional; a value of the wrong type is still an error.
    if (!value) return std::nullopt;
    if (!value->is_string()) return std::unexpected(argument_error(source, spec.key, expected_but_got("a string", *value)));
    return value->get<std::string>();
}

ArgumentResult<bool> read_argument(const ArgumentSource& source, arg::Flag spec) {
    const Json* value = lookup(source, spec.key);
    if (!value) return std::unexpected(argument_error(source, spec.key, "missing required key"));
    if (!value->is_boolean()) return std::unexpected(argument_error(source, spec.key, expected_but_got("true or false", *value)));
    return value->get<bool>();
}

ArgumentResult<std::int64_t> read_argument(const ArgumentSource& source, arg::Integer spec) {
    const Json* value = lookup(source, spec.key);
    if (!value) return std::unexpected(argument_error(source, spec.key, "missing required key"));
    // is_number_integer() is true for unsigned values too. They are left to the next test, since
    // one above 9223372036854775807 would turn negative when read as int64_t.
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return value->get<std::int64_t>();
    }
    // A number written with a fraction, such as 3.0, is stored as floating point and ends here
    // too.
    return std::unexpected(argument_error(source, spec.key, expected_but_got("a whole number in the 64-bit range", *value)));
}

ArgumentResult<std::uint16_t> read_argument(const ArgumentSource& source, arg::Port spec) {
    const Json* value = lookup(source, spec.key);
    if (!value) return std::unexpected(argument_error(source, spec.key, "missing required key"));
    // The range is checked in the value's own signedness before the cast below, which would
    // otherwise turn 70000 into 4464.
    const bool in_range = value->is_number_unsigned()  ? value->get<std::uint64_t>() <= 65535
                          : value->is_number_integer() ? value->get<std::int64_t>() >= 0 &&
                                                             value->get<std::int64_t>() <= 65535
                                                       : false;
    if (!in_range) return std::unexpected(argument_error(source, spec.key, expected_but_got("a port from 0 to 65535", *value)));
    return static_cast<std::uint16_t>(value->get<std::int64_t>());
}

ArgumentResult<std::optional<std::uint64_t>> read_argument(const ArgumentSource& source, arg::OptionalCount spec) {
    const Json* value = lookup(source, spec.key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // Without the sign test, -1 would be cast to 18446744073709551615.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return std::unexpected(argument_error(source, spec.key, expected_but_got("a whole number from 0", *value)));
}

ArgumentResult<std::vector<std::string>> read_argument(const ArgumentSource& source, arg::TextList spec) {
    const Json* value = lookup(source, spec.key);
    if (!value) return std::unexpected(argument_error(source, spec.key, "missing required key"));
    // An empty list passes, and one item that is not a string refuses the whole list. The array
    // test comes first because all_of would also walk an object's values.
    const bool all_text =
        value->is_array() && std::ranges::all_of(*value, [](const Json& item) { return item.is_string(); });
    if (!all_text) return std::unexpected(argument_error(source, spec.key, expected_but_got("a list of strings", *value)));
    return value->get<std::vector<std::string>>();
}

ArgumentResult<shell::Channel> read_argument(const ArgumentSource& source, arg::Channel spec) {
    const Json* value = lookup(source, spec.key);
    if (!value) return std::unexpected(argument_error(source, spec.key, "missing required key"));
    // For a value that is not an object this is end(), which the next test rules out before
    // anything is dereferenced.
    const auto reference = value->is_object() ? value->find(shell::channel_reference_key) : value->end();
    // The unsigned case is accepted before the signed read, which would make references from 2^63
    // up look negative.
    const bool is_reference = reference != value->end() && reference->is_number_integer() &&
                              (reference->is_number_unsigned() || reference->get<std::int64_t>() >= 0);
    // Without an opener even a well-formed reference gets this error.
    if (!is_reference || !source.open_channel) {
        return std::unexpected(argument_error(source, spec.key, expected_but_got("a channel", *value)));
    }
    return source.open_channel(reference->get<std::uint64_t>());
}

}  // namespace quill::app
