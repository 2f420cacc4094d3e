#pragma once
// Reading one command argument by its key and type from the call's argument object.
// Keys that no row reads are ignored; a missing, null or ill-typed value is an argument
// error naming the key and the command, in one form for every command:
//   invalid argument `KEY` for command `NAME`: REASON
// A plug-in with an argument of its own kind declares a struct with `key` and `Value`
// and a read_argument overload for it in its own namespace, built on the helpers below.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_call.h"

namespace quill::shell {

struct ArgumentSource {
    std::string_view command;
    const Json& args;
    const std::function<Channel(std::uint64_t)>& open_channel;
    // What the permission table lets the call act on.
    const ScopeSet& scope;
};

// clang-format off
namespace arg {
struct Text { std::string_view key; using Value = std::string; };
struct OptionalText { std::string_view key; using Value = std::optional<std::string>; };
struct Flag { std::string_view key; using Value = bool; };
struct Integer { std::string_view key; using Value = std::int64_t; };
struct Port { std::string_view key; using Value = std::uint16_t; };
struct OptionalCount { std::string_view key; using Value = std::optional<std::uint64_t>; };
struct TextList { std::string_view key; using Value = std::vector<std::string>; };
struct Count { std::string_view key; using Value = std::uint64_t; };
struct Channel { std::string_view key; using Value = shell::Channel; };
struct OptionalChannel { std::string_view key; using Value = std::optional<shell::Channel>; };
// Any JSON value, for a record the body checks itself.
struct Record { std::string_view key; using Value = Json; };
struct OptionalRecord { std::string_view key; using Value = std::optional<Json>; };
// Not read from the arguments: the call's scope from the permission table.
struct Scope { using Value = ScopeSet; };
}  // namespace arg
// clang-format on

template <class T>
using ArgumentResult = std::expected<T, std::string>;

// The value under the key, or nullptr when the key is absent or null.
const Json* find_argument(const ArgumentSource& source, std::string_view key);
std::unexpected<std::string> missing_argument(const ArgumentSource& source, std::string_view key);
// "expected WANTED, got" the value's type (or the number itself).
std::unexpected<std::string> wrong_argument(const ArgumentSource& source, std::string_view key, std::string_view wanted,
                                            const Json& value);

ArgumentResult<std::string> read_argument(const ArgumentSource& source, arg::Text argument);
ArgumentResult<std::optional<std::string>> read_argument(const ArgumentSource& source, arg::OptionalText argument);
ArgumentResult<bool> read_argument(const ArgumentSource& source, arg::Flag argument);
ArgumentResult<std::int64_t> read_argument(const ArgumentSource& source, arg::Integer argument);
ArgumentResult<std::uint16_t> read_argument(const ArgumentSource& source, arg::Port argument);
ArgumentResult<std::optional<std::uint64_t>> read_argument(const ArgumentSource& source, arg::OptionalCount argument);
ArgumentResult<std::vector<std::string>> read_argument(const ArgumentSource& source, arg::TextList argument);
ArgumentResult<std::uint64_t> read_argument(const ArgumentSource& source, arg::Count argument);
ArgumentResult<Channel> read_argument(const ArgumentSource& source, arg::Channel argument);
ArgumentResult<std::optional<Channel>> read_argument(const ArgumentSource& source, arg::OptionalChannel argument);
ArgumentResult<Json> read_argument(const ArgumentSource& source, arg::Record argument);
ArgumentResult<std::optional<Json>> read_argument(const ArgumentSource& source, arg::OptionalRecord argument);
ArgumentResult<ScopeSet> read_argument(const ArgumentSource& source, arg::Scope argument);

}  // namespace quill::shell
