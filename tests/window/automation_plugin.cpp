/*
 * Answers three commands that let a window test drive the real application: deliver channel
 * messages out of order, emit an event, or exhaust the stack. The plugin's setup stores the
 * running application's address in a cell that its command handler shares. Setup must therefore
 * run before channel_order or emit, which dereference that address. A command name the handler
 * doesn't know returns false and leaves the call unresolved.
 */
#include "automation_plugin.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/shell/app.h"

namespace quill::window_test {

namespace {

void channel_order(const shell::App& app, shell::CommandCall& call) {
    // A missing onEvent becomes an empty object, so it ends in the same rejection as a malformed
    // one.
    const auto reference = call.args.value("onEvent", shell::Json::object());
    if (!reference.is_object() || !reference.contains(shell::channel_reference_key) ||
        !reference[shell::channel_reference_key].is_number_unsigned()) {
        call.resolver.reject("channel_order needs the channel onEvent");
        return;
    }
    const auto callback_id = reference[shell::channel_reference_key].get<std::uint64_t>();
    // Numbered by the real channel, held back here, then posted out of order.
    std::vector<shell::Json> envelopes;
    {
        shell::Channel channel(callback_id,
                               [&](std::uint64_t, shell::Json envelope) { envelopes.push_back(std::move(envelope)); });
        for (const auto* message : {"0", "1", "2"}) channel.send(message);
        channel.close();
    }
    // Closing the channel adds a fourth envelope, so index 3 is the end marker and goes last. If
    // the channel had produced fewer than four, at() would throw instead of reading past the end.
    for (const auto index : {0, 2, 1, 3}) app.page().deliver(callback_id, envelopes.at(index));
    call.resolver.resolve(nullptr);
}

void emit(shell::App& app, shell::CommandCall& call) {
    const auto event = call.args.find("event");
    if (event == call.args.end() || !event->is_string()) {
        call.resolver.reject("emit needs an event name");
        return;
    }
    app.emit(event->get<std::string>(), call.args.value("payload", shell::Json()));
    call.resolver.resolve(nullptr);
}

// Runs off the main thread's stack, as a runaway recursion in a command body would; the
// frames are used after each call, so the recursion cannot become a loop.
[[gnu::noinline]] int overflow(std::uintmax_t depth) {
    // Volatile keeps the array in each frame. At 4096 bytes or more per call, an 8 MiB stack is
    // used up within 2048 calls, long before depth reaches 0.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return frame[0];
    return overflow(depth - 1) + frame[0];
}

}  // namespace

shell::Plugin automation_plugin() {
    auto app = std::make_shared<shell::App*>(nullptr);
    return shell::Plugin{
        .name = "automation",
        .setup = [app](shell::App& running) -> std::expected<void, std::string> {
            *app = &running;
            return {};
        },
        .handle =
            [app](shell::CommandCall& call) {
                if (call.name == "channel_order") {
                    channel_order(**app, call);
                    return true;
                }
                if (call.name == "emit") {
                    emit(**app, call);
                    return true;
                }
                if (call.name == "overflow_stack") {
                    call.resolver.resolve(overflow(UINTMAX_MAX));
                    return true;
                }
                return false;
            },
    };
}

}  // namespace quill::window_test
