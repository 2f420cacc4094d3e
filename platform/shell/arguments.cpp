/*
 * Turns single JSON arguments into typed C++ values, one read_argument overload per argument kind.
 * The overloads look the key up through find_argument, which folds absent and null into nullptr; a
 * required kind then reports a missing argument, while an optional kind yields an empty optional.
 * A value of the wrong type or range becomes an error text through wrong_argument, for optional
 * kinds too. Scope is the exception: it is copied from the source without a lookup. Nothing is
 * converted between types, so the text "5" is not accepted as a number.
 */
#include "arguments.h"

#include <algorithm>
#include <limits>

namespace quill::shell {
namespace {

// A whole number of zero or more, whichever way the JSON parser stored it.
std::optional<std::uint64_t> whole_from_zero(const Json& value) {
    // The JSON library keeps signed and unsigned integers apart: a parsed 5 is stored as unsigned,
    // while one built from a C++ int is signed. Both give 5 here; -1 and the floating-point 5.0
    // give nullopt.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::string argument_error(const ArgumentSource& source, std::string_view key, std::string_view reason) {
    std::string text = "invalid argument `";
    text += key;
    text += "` for command `";
    text += source.command;
    text += "`: ";
    text += reason;
    return text;
}

}  // namespace

const Json* find_argument(const ArgumentSource& source, std::string_view key) {
    // Arguments that are not an object, such as a list or null, count as having no keys, so
    // required arguments are reported as missing.
    if (!source.args.is_object()) return nullptr;
    const auto found = source.args.find(key);
    if (found == source.args.end() || found->is_null()) return nullptr;
    // The pointer refers into source.args and is valid only while that JSON lives unchanged.
    return &*found;
}

std::unexpected<std::string> missing_argument(const ArgumentSource& source, std::string_view key) {
    return std::unexpected(argument_error(source, key, "missing or null"));
}

std::unexpected<std::string> wrong_argument(const ArgumentSource& source, std::string_view key, std::string_view wanted,
                                            const Json& value) {
    // Only a number is quoted back; other values are named by type. A port of 70000 ends in
    // "expected a port from 0 to 65535, got 70000", a text in its place in "got string".
    return std::unexpected(argument_error(
        source, key,
        "expected " + std::string(wanted) + ", got " + (value.is_number() ? value.dump() : value.type_name())));
}

ArgumentResult<std::string> read_argument(const ArgumentSource& source, arg::Text argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    if (!value->is_string()) return wrong_argument(source, argument.key, "a string", *value);
    return value->get<std::string>();
}

ArgumentResult<std::optional<std::string>> read_argument(const ArgumentSource& source, arg::OptionalText argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return std::nullopt;
    // Optional covers absence only: a value that is present but is not a string is still an error.
    if (!value->is_string()) return wrong_argument(source, argument.key, "a string", *value);
    return value->get<std::string>();
}

ArgumentResult<bool> read_argument(const ArgumentSource& source, arg::Flag argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    if (!value->is_boolean()) return wrong_argument(source, argument.key, "true or false", *value);
    return value->get<bool>();
}

ArgumentResult<std::int64_t> read_argument(const ArgumentSource& source, arg::Integer argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    // is_number_integer is also true for unsigned values, so these are excluded here and get their
    // own range check below.
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    // Compared as unsigned before the conversion: 9223372036854775807 passes, while
    // 9223372036854775808 would turn negative if it were converted unchecked.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return value->get<std::int64_t>();
    }
    return wrong_argument(source, argument.key, "a whole number in the 64-bit range", *value);
}

ArgumentResult<std::uint16_t> read_argument(const ArgumentSource& source, arg::Port argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    const auto port = whole_from_zero(*value);
    // The range check runs on the full 64-bit value, so that 65536 is refused instead of being cut
    // to 0 by the cast. Port 0 is accepted.
    if (!port || *port > 65535) return wrong_argument(source, argument.key, "a port from 0 to 65535", *value);
    return static_cast<std::uint16_t>(*port);
}

ArgumentResult<std::optional<std::uint64_t>> read_argument(const ArgumentSource& source, arg::OptionalCount argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return std::nullopt;
    if (const auto count = whole_from_zero(*value)) return *count;
    return wrong_argument(source, argument.key, "a whole number from 0", *value);
}

ArgumentResult<std::vector<std::string>> read_argument(const ArgumentSource& source, arg::TextList argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    // The array test comes first because all_of would also walk the values of an object. An empty
    // list passes and gives an empty vector.
    const bool all_text =
        value->is_array() && std::ranges::all_of(*value, [](const Json& item) { return item.is_string(); });
    if (!all_text) return wrong_argument(source, argument.key, "a list of strings", *value);
    return value->get<std::vector<std::string>>();
}

ArgumentResult<Channel> read_argument(const ArgumentSource& source, arg::Channel argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    // A value that is not an object takes end() as its result, the same as an object without the
    // reference key, so one comparison below covers both.
    const auto reference = value->is_object() ? value->find(channel_reference_key) : value->end();
    // For {"__quillChannel": 7} the id is 7; a reference holding "7" or -7 gives no id.
    const auto callback_id = reference != value->end() ? whole_from_zero(*reference) : std::nullopt;
    // An empty open_channel is refused here, since calling an empty std::function would throw.
    if (!callback_id || !source.open_channel) return wrong_argument(source, argument.key, "a channel", *value);
    return source.open_channel(*callback_id);
}

ArgumentResult<std::optional<Channel>> read_argument(const ArgumentSource& source, arg::OptionalChannel argument) {
    if (!find_argument(source, argument.key)) return std::nullopt;
    // A value that is present goes through the required reader, so a malformed reference is an
    // error and not an empty optional.
    return read_argument(source, arg::Channel{argument.key});
}

ArgumentResult<std::uint64_t> read_argument(const ArgumentSource& source, arg::Count argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    if (const auto count = whole_from_zero(*value)) return *count;
    return wrong_argument(source, argument.key, "a whole number from 0", *value);
}

ArgumentResult<Json> read_argument(const ArgumentSource& source, arg::Record argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    // Copies the value whatever its JSON type; checking its shape is left to the command body.
    return *value;
}

ArgumentResult<std::optional<Json>> read_argument(const ArgumentSource& source, arg::OptionalRecord argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return std::nullopt;
    return *value;
}

ArgumentResult<ScopeSet> read_argument(const ArgumentSource& source, arg::Scope) { return source.scope; }

}  // namespace quill::shell
