/*
 * Builds the plug-in "app": no setup step and one synchronous command, which returns the version
 * text its lambda captured.
 */
#include "app_plugin.h"

#include <expected>

#include "registry.h"

namespace quill::shell {

Plugin app_plugin(std::string version) {
    return Plugin{
        .name = "app",
        .setup = {},
        .handle = command_handler({
            sync_command(
                "version",
                [version = std::move(version)]() -> std::expected<std::string, std::string> { return version; }),
        }),
    };
}

}  // namespace quill::shell
