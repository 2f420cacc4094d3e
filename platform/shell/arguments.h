#pragma once
// Reading one command argument by its key and type from the call's argument object.
// Keys that no row reads are ignored; a missing, null or ill-typed value is an argument
// error naming the key and the command.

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
};

namespace arg {
struct Text { std::string_view key; using Value = std::string; };
struct OptionalText { std::string_view key; using Value = std::optional<std::string>; };
struct Flag { std::string_view key; using Value = bool; };
struct Integer { std::string_view key; using Value = std::int64_t; };
struct Port { std::string_view key; using Value = std::uint16_t; };
struct OptionalCount { std::string_view key; using Value = std::optional<std::uint64_t>; };
struct TextList { std::string_view key; using Value = std::vector<std::string>; };
struct Channel { std::string_view key; using Value = shell::Channel; };
}  // namespace arg

template <class T>
using ArgumentResult = std::expected<T, std::string>;

ArgumentResult<std::string> read_argument(const ArgumentSource& source, arg::Text argument);
ArgumentResult<std::optional<std::string>> read_argument(const ArgumentSource& source, arg::OptionalText argument);
ArgumentResult<bool> read_argument(const ArgumentSource& source, arg::Flag argument);
ArgumentResult<std::int64_t> read_argument(const ArgumentSource& source, arg::Integer argument);
ArgumentResult<std::uint16_t> read_argument(const ArgumentSource& source, arg::Port argument);
ArgumentResult<std::optional<std::uint64_t>> read_argument(const ArgumentSource& source, arg::OptionalCount argument);
ArgumentResult<std::vector<std::string>> read_argument(const ArgumentSource& source, arg::TextList argument);
ArgumentResult<Channel> read_argument(const ArgumentSource& source, arg::Channel argument);

}  // namespace quill::shell
