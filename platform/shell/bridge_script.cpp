/*
 * Prepares the script injected into pages and writes the scripts that call back into it. One
 * random key is drawn per process; bridge_script puts it into the script text, and frame_key hands
 * out the same key for comparison with incoming messages.
 */
#include "bridge_script.h"

#include <array>
#include <random>

#include "bridge_script_text.h"

namespace quill::shell {

namespace {

constexpr std::string_view frame_key_placeholder = "%QUILL_FRAME_KEY%";

std::string random_key() {
    constexpr std::string_view digits = "0123456789abcdef";
    std::random_device source;  // the system's entropy, not a seeded sequence
    std::string key;
    // Eight draws of eight hex digits each give 64 characters; each draw supplies its lowest four
    // bits first.
    for (int word = 0; word < 8; ++word) {
        auto bits = source();
        for (int digit = 0; digit < 8; ++digit, bits >>= 4) key += digits[bits & 0xf];
    }
    return key;
}

}  // namespace

std::string_view frame_key() {
    // Initialised on the first call, once even when threads race; the returned view stays valid
    // until static destruction.
    static const std::string key = random_key();
    return key;
}

std::string bridge_script() {
    std::string script = bridge_script_text;
    // Replaces the first placeholder only. The text must contain one: otherwise find returns npos
    // and replace throws std::out_of_range.
    script.replace(script.find(frame_key_placeholder), frame_key_placeholder.size(), frame_key());
    return script;
}

namespace {

template <class Payload>
std::string callback_script_of(std::uint64_t callback_id, const Payload& payload) {
    // Invalid UTF-8 from a command body must not break the page's script.
    const auto text = payload.dump(-1, ' ', false, Payload::error_handler_t::replace);
    return "window.__QUILL_INTERNALS__.runCallback(" + std::to_string(callback_id) + ", " + text + ");";
}

}  // namespace

std::string callback_script(std::uint64_t callback_id, const nlohmann::json& payload) {
    return callback_script_of(callback_id, payload);
}

std::string callback_script(std::uint64_t callback_id, const nlohmann::ordered_json& payload) {
    return callback_script_of(callback_id, payload);
}

}  // namespace quill::shell
