#pragma once
// The page side of the bridge as the shell injects it, and the scripts by which the
// native side calls into it.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill::shell {

// Name of the script-message handler that carries calls from the page.
inline constexpr const char* message_handler_name = "quill";
// The same, from a page whose web process has the shell's extension for large messages.
inline constexpr const char* large_message_handler_name = "quillLarge";

// The script injected at document start in the top frame of every page.
std::string bridge_script();

// The secret, drawn once per process, that calls from the bridge script carry: a call
// without it did not come from the top frame.
std::string_view frame_key();

// A script that hands `payload` to the page's callback `callback_id`; an ordered payload
// keeps its keys in the order they were written.
std::string callback_script(std::uint64_t callback_id, const nlohmann::json& payload);
std::string callback_script(std::uint64_t callback_id, const nlohmann::ordered_json& payload);

}  // namespace quill::shell
