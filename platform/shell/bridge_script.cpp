#include "bridge_script.h"

#include "bridge_script_text.h"

namespace quill::shell {

std::string_view bridge_script() { return bridge_script_text; }

std::string callback_script(std::uint64_t callback_id, const nlohmann::json& payload) {
    // Invalid UTF-8 from a command body must not break the page's script.
    const auto text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "window.__QUILL_INTERNALS__.runCallback(" + std::to_string(callback_id) + ", " + text + ");";
}

}  // namespace quill::shell
