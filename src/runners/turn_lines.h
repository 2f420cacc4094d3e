#pragma once
// One chat turn of an AI tool that answers in lines: the prompt written to its input, the
// "準備中" stage sent, and its output read line by line until it ends. A tool that falls
// silent for `idle`, or whose turn outlasts `overall`, is stopped with its whole tree.

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "platform/runtime/process.h"
#include "platform/shell/command_call.h"
#include "tollan/run/line_child.h"

namespace quill::runners {

struct TurnLimits {
    std::chrono::steady_clock::duration idle = std::chrono::seconds(300);
    std::chrono::steady_clock::duration overall = std::chrono::seconds(1200);
    // After the output has ended: how long the exit and the error output are waited for.
    std::chrono::steady_clock::duration settle = std::chrono::seconds(10);
};

enum class TurnFailure { not_started, prompt_not_written, stalled };
struct TurnStop {
    TurnFailure how;
    std::string detail;  // the system's text, when there is one
};

// Runs the turn on the caller's strand; every line goes to `on_line`, and the tool's exit
// comes back once its output has ended.
asio::awaitable<std::expected<tollan::run::LineChild::Exit, TurnStop>> run_turn_lines(
    const runtime::Command& command, std::string_view prompt, const shell::Channel& progress, TurnLimits limits,
    const std::function<void(const std::string&)>& on_line);

}  // namespace quill::runners
