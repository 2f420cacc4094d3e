/*
 * Turns the registry's JSON text into a `Registry` and keeps one parsed copy for the whole
 * process. Parsing first builds the document while watching for repeated keys, then small field
 * readers pull out each member and check its type. They report trouble by throwing through `fail`,
 * and nothing here catches that except `registry()`, which prints the text and aborts. Callers of
 * `parse_registry` must therefore expect exceptions, including those of the JSON library.
 */
#include "registry.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <vector>

#include "registry_text.h"

namespace quill::tollan::run {

namespace {

using Json = nlohmann::json;

[[noreturn]] void fail(const std::string& what, std::string_view expected) {
    throw std::runtime_error(what + ", expected " + std::string(expected));
}

// nlohmann keeps the last of two equal keys without a word, so repeats are caught
// while the text is read.
Json read_without_repeats(std::string_view text) {
    // One set of keys for each object still open, the innermost last. `{"a":1,"b":{"a":2}}` passes
    // because the two "a" land in different sets; `{"a":1,"a":2}` is refused.
    std::vector<std::set<std::string>> seen;
    std::string repeated;
    Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: seen.emplace_back(); break;
            case Json::parse_event_t::object_end: seen.pop_back(); break;
            case Json::parse_event_t::key:
                // Only the first repeat is remembered. It is reported after the parse, so a syntax
                // error anywhere in the text is thrown instead of it.
                if (!seen.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
                    repeated = parsed.get<std::string>();
                }
                break;
            default: break;
        }
        // Returning false would make the parser discard the value; the callback only watches.
        return true;
    };
    Json document = Json::parse(text, watch);
    if (!repeated.empty()) fail("duplicate field `" + repeated + "`", "field identifier");
    return document;
}

// `expected` names the enclosing struct and is used just for a missing key; a wrong type is
// reported by the caller with the type it wanted. A null counts as present and then fails that
// type check. The reference points into `object`, so it must not outlive it.
const Json& field(const Json& object, const char* key, std::string_view expected) {
    const auto found = object.find(key);
    if (found == object.end()) fail(std::string("missing field `") + key + "`", expected);
    return *found;
}

std::string string_field(const Json& object, const char* key, std::string_view expected) {
    const Json& value = field(object, key, expected);
    if (!value.is_string()) fail(std::string("invalid type at `") + key + "`", "a string");
    return value.get<std::string>();
}

std::vector<std::string> strings_field(const Json& object, const char* key, std::string_view expected) {
    const Json& value = field(object, key, expected);
    if (!value.is_array()) fail(std::string("invalid type at `") + key + "`", "a sequence");
    std::vector<std::string> strings;
    // An empty array is accepted and gives an empty list; one item that is not a string refuses
    // the whole field.
    for (const Json& item : value) {
        if (!item.is_string()) fail(std::string("invalid type in `") + key + "`", "a string");
        strings.push_back(item.get<std::string>());
    }
    return strings;
}

AiEntry read_entry(const Json& value) {
    constexpr std::string_view expected = "struct AiEntry";
    if (!value.is_object()) fail("invalid type", expected);
    // Read ahead of the other fields, so when several are bad, a bad `resume` is the one reported.
    const Json& resume = field(value, "resume", expected);
    if (!resume.is_boolean()) fail("invalid type at `resume`", "a boolean");
    return AiEntry{.tool = string_field(value, "tool", expected),
                   .provider = string_field(value, "provider", expected),
                   .label = string_field(value, "label", expected),
                   .tasks = strings_field(value, "tasks", expected),
                   .model_prefix = string_field(value, "modelPrefix", expected),
                   .efforts = strings_field(value, "efforts", expected),
                   .resume = resume.get<bool>()};
}

}  // namespace

Registry parse_registry(std::string_view text) {
    constexpr std::string_view expected = "struct Registry";
    const Json document = read_without_repeats(text);
    if (!document.is_object()) fail("invalid type", expected);
    Registry registry;
    const Json& version = field(document, "version", expected);
    // Compared at 64 bits before narrowing: 4294967296 would otherwise become 0. Negative numbers
    // and fractions such as 1.0 fail the first test.
    if (!version.is_number_unsigned() || version.get<std::uint64_t>() > UINT32_MAX) {
        fail("invalid value at `version`", "u32");
    }
    registry.version = version.get<std::uint32_t>();
    registry.tasks = strings_field(document, "tasks", expected);
    const Json& ais = field(document, "ais", expected);
    if (!ais.is_object()) fail("invalid type at `ais`", "a map");
    for (const auto& [name, entry] : ais.items()) registry.ais.emplace(name, read_entry(entry));
    registry.errors = strings_field(document, "errors", expected);
    return registry;
}

const Registry& registry() {
    // A local static is initialised once even when several threads call first together, and the
    // reference stays valid until the process exits.
    static const Registry parsed = [] {
        try {
            return parse_registry(registry_text);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "src/ai/registry.json: %s\n", failure.what());
            std::abort();
        }
    }();
    return parsed;
}

}  // namespace quill::tollan::run
