#include "progress.h"

#include <nlohmann/json.hpp>

namespace quill::runners {
namespace {

// nlohmann's object keeps its keys sorted, which is the order the page expects; invalid
// UTF-8 from a tool is replaced rather than failing the turn.
std::string message(std::string_view kind, std::string_view key, std::string_view value) {
    nlohmann::json object{{"kind", kind}, {std::string(key), value}};
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string stage_message(std::string_view label) { return message("stage", "label", label); }
std::string delta_message(std::string_view text) { return message("delta", "text", text); }
std::string tool_message(std::string_view name) { return message("tool", "name", name); }

}  // namespace quill::runners
