#pragma once
// A command called as the page calls it: through the command table, with JSON arguments in,
// and its answer (or the rejected error text) waited for, since task rows answer later.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/shell/command_call.h"

namespace quill::testing {

struct Answer {
    bool ok = false;
    shell::Json value;
};

// Hands the call over and answers its future answer, without waiting for it.
inline std::future<Answer> start_command(const shell::CommandHandler& handler, const std::string& name,
                                         shell::Json args,
                                         std::function<shell::Channel(std::uint64_t)> open_channel = {}) {
    auto answered = std::make_shared<std::promise<Answer>>();
    auto answer = answered->get_future();
    shell::CommandCall call{
        .name = name,
        .args = std::move(args),
        .resolver = shell::Resolver([answered](bool ok, shell::Json value) {
            answered->set_value({ok, std::move(value)});
        }),
        .origin = {},
        .open_channel = std::move(open_channel),
    };
    EXPECT_TRUE(handler(call)) << name;
    return answer;
}

inline Answer call_command(const shell::CommandHandler& handler, const std::string& name, shell::Json args,
                           std::function<shell::Channel(std::uint64_t)> open_channel = {}) {
    auto answer = start_command(handler, name, std::move(args), std::move(open_channel));
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << name << " never answered";
        return {};
    }
    return answer.get();
}

}  // namespace quill::testing
