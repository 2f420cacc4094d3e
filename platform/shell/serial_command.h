#pragma once
// A command row answered from a serial lane: the arguments are read in the handler, so a
// refused call answers at once; the body then waits its turn on the lane, off the window's
// thread, after every call that came before it on the same lane.

#include <string_view>
#include <tuple>
#include <utility>

#include "platform/runtime/serial_lane.h"
#include "platform/shell/command_row.h"

namespace quill::shell {

template <class Body, class... Arguments>
CommandRow serial_command(const runtime::SerialLane& lane, std::string_view name, Body body, Arguments... arguments) {
    return {name, [lane, name, body = std::move(body),
                   arguments = std::tuple<Arguments...>(arguments...)](CommandCall& call) {
                try {
                    auto values = detail::read_arguments(ArgumentSource{name, call.args, call.open_channel, call.scope},
                                                         arguments);
                    if (!values) {
                        call.resolver.reject(std::move(values.error()));
                        return;
                    }
                    lane.post([body, values = std::move(*values), resolver = call.resolver]() mutable {
                        try {
                            detail::settle(resolver, std::apply(body, std::move(values)));
                        } catch (const std::exception& failure) {
                            detail::settle_failure(resolver, failure);
                        }
                    });
                } catch (const std::exception& failure) {
                    detail::settle_failure(call.resolver, failure);
                }
            }};
}

}  // namespace quill::shell
