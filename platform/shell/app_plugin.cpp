#include "app_plugin.h"

namespace quill::shell {

Plugin app_plugin(std::string version) {
    return Plugin{
        .name = "app",
        .setup = {},
        .handle =
            [version = std::move(version)](CommandCall& call) {
                if (call.name != "version") return false;
                call.resolver.resolve(version);
                return true;
            },
    };
}

}  // namespace quill::shell
