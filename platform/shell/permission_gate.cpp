#include "permission_gate.h"

#include "own_pages.h"

namespace quill::shell {

std::expected<void, std::string> admit_call(std::string_view name, const CallOrigin& origin) {
    // Only the shell's own pages may call anything. Until the permission table is built
    // in, every command is open to them.
    if (origin.main_frame && is_own_page(origin.url)) return {};
    return std::unexpected("Command " + std::string(name) + " not allowed by ACL");
}

}  // namespace quill::shell
