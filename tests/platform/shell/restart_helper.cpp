// Calls process restart once; the fresh start, told by the environment, reports itself.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/shell/process_plugin.h"

int main(int argc, char**) {
    if (std::getenv("QUILL_RESTARTED")) {
        std::puts(argc == 1 ? "restarted without arguments" : "restarted with arguments");
        return 0;
    }
    setenv("QUILL_RESTARTED", "1", 1);
    auto plugin = quill::shell::process_plugin();
    quill::shell::CommandCall call{
        .name = "restart",
        .args = quill::shell::Json::object(),
        .resolver = quill::shell::Resolver(
            [](bool, quill::shell::Json error) { std::printf("restart failed: %s\n", error.dump().c_str()); }),
        .origin = {},
        .open_channel = {},
    };
    plugin.handle(call);
    return 1;
}
