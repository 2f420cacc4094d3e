#pragma once
// One row of a command table: the name, the arguments it reads (in order), the body,
// and how the call is answered:
//   sync_command      the body runs inside the handler and answers before it returns;
//   task_command      the body is a coroutine on the runtime's workers;
//   blocking_command  a task hands the body to the runtime's blocking pool.
// Bodies return std::expected<T, E> (task bodies an awaitable of it); T is sent through
// nlohmann-json, void as null, and E, the error text (or a plug-in's error object), as
// the command error.
// The application's commands and every plug-in's are rows of this one kind.

#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>

#include "arguments.h"
#include "command_call.h"
#include "platform/runtime/runtime.h"

namespace quill::shell {

struct CommandRow {
    std::string_view name;
    // Answers the call through its resolver, at once or later from a task.
    std::function<void(CommandCall&)> answer;
};

namespace detail {

// Reads every argument in row order; the first failure is the answer.
template <class... Arguments>
std::expected<std::tuple<typename Arguments::Value...>, std::string> read_arguments(
    const ArgumentSource& source, const std::tuple<Arguments...>& arguments) {
    std::tuple<std::optional<typename Arguments::Value>...> slots;
    std::string error;
    auto read_into = [&](auto& slot, const auto& argument) {
        auto value = read_argument(source, argument);
        if (!value) {
            error = std::move(value.error());
            return false;
        }
        slot.emplace(std::move(*value));
        return true;
    };
    const bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (read_into(std::get<I>(slots), std::get<I>(arguments)) && ...);
    }
    (std::index_sequence_for<Arguments...>{});
    if (!complete) return std::unexpected(std::move(error));
    return std::apply([](auto&... slot) { return std::tuple<typename Arguments::Value...>(std::move(*slot)...); },
                      slots);
}

// A value already written in order, or a text, is sent as it stands: a text of megabytes is
// moved, not copied. Anything else goes through Json, whose objects go out with sorted keys.
template <class T>
OrderedJson answer_json(T&& value) {
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<Plain, OrderedJson> || std::is_same_v<Plain, std::string>) {
        return OrderedJson(std::forward<T>(value));
    } else if constexpr (std::is_constructible_v<Json, T>) {
        return OrderedJson(Json(std::forward<T>(value)));
    } else {
        return OrderedJson(std::forward<T>(value));
    }
}

// The error is sent as its JSON form: a text for the application's commands, an error
// object for a plug-in whose commands answer one.
template <class T, class E>
void settle(const Resolver& resolver, std::expected<T, E> outcome) {
    if (!outcome) {
        resolver.reject(answer_json(std::move(outcome.error())));
    } else if constexpr (std::is_void_v<T>) {
        resolver.resolve(nullptr);
    } else {
        resolver.resolve(answer_json(std::move(*outcome)));
    }
}

// A stray exception (out of memory, a JSON writer failure) still settles the call, so
// the page never waits for an answer that will not come.
inline void settle_failure(const Resolver& resolver, const std::exception& failure) {
    resolver.reject(Json(std::string(failure.what())));
}

// The task owns everything it reads: the call's arguments outlive the handler.
template <bool on_blocking_pool, class Body, class... Arguments>
asio::awaitable<void> run_task(runtime::Runtime& runtime, std::string_view name, Json args,
                               std::function<Channel(std::uint64_t)> open_channel, ScopeSet scope, Resolver resolver,
                               Body body, std::tuple<Arguments...> arguments) {
    try {
        auto values = read_arguments(ArgumentSource{name, args, open_channel, scope}, arguments);
        if (!values) {
            resolver.reject(std::move(values.error()));
            co_return;
        }
        if constexpr (on_blocking_pool) {
            // Named: g++ 12 destroys a capturing lambda inside a co_await expression twice.
            auto run_body = [&body, &values] { return std::apply(body, std::move(*values)); };
            settle(resolver, co_await runtime.run_blocking(std::move(run_body)));
        } else {
            settle(resolver, co_await std::apply(body, std::move(*values)));
        }
    } catch (const std::exception& failure) {
        settle_failure(resolver, failure);
    }
}

template <bool on_blocking_pool, class Body, class... Arguments>
CommandRow task_row(runtime::Runtime& runtime, std::string_view name, Body body, Arguments... arguments) {
    return {
        name, [&runtime, name, body = std::move(body),
               arguments = std::tuple<Arguments...>(arguments...)](CommandCall& call) {
            runtime.spawn(run_task<on_blocking_pool>(runtime, name, std::move(call.args), std::move(call.open_channel),
                                                     call.scope, call.resolver, body, arguments));
        }};
}

}  // namespace detail

template <class Body, class... Arguments>
CommandRow sync_command(std::string_view name, Body body, Arguments... arguments) {
    return {
        name, [name, body = std::move(body), arguments = std::tuple<Arguments...>(arguments...)](CommandCall& call) {
            try {
                auto values =
                    detail::read_arguments(ArgumentSource{name, call.args, call.open_channel, call.scope}, arguments);
                if (!values) {
                    call.resolver.reject(std::move(values.error()));
                    return;
                }
                detail::settle(call.resolver, std::apply(body, std::move(*values)));
            } catch (const std::exception& failure) {
                detail::settle_failure(call.resolver, failure);
            }
        }};
}

// Task rows run on `runtime`, which must outlive the row.
template <class Body, class... Arguments>
CommandRow task_command(runtime::Runtime& runtime, std::string_view name, Body body, Arguments... arguments) {
    return detail::task_row<false>(runtime, name, std::move(body), arguments...);
}

template <class Body, class... Arguments>
CommandRow blocking_command(runtime::Runtime& runtime, std::string_view name, Body body, Arguments... arguments) {
    return detail::task_row<true>(runtime, name, std::move(body), arguments...);
}

}  // namespace quill::shell
