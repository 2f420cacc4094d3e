#include "permission_gate.h"

#include "own_pages.h"

namespace quill::shell {

std::expected<void, std::string> admit_call(const PermissionTable& table, std::string_view name,
                                            const CallOrigin& origin) {
    const auto refusal = [name] { return std::unexpected("Command " + std::string(name) + " not allowed by ACL"); };
    // Only the window's top frame may call; frames inside the page are refused.
    if (!origin.main_frame) return refusal();
    const Caller caller{
        .window = origin.window,
        .webview = origin.window,  // each window holds one web view under its own label
        .source = {.local = is_own_page(origin.url), .url = origin.url},
    };
    const bool plugin_command = name.starts_with("plugin:");
    // The application's own commands need no grant from the shell's own pages.
    if (!plugin_command && caller.source.local && !table.app_commands_governed) return {};
    if (!look_up_access(table, name, caller)) return refusal();
    return {};
}

}  // namespace quill::shell
