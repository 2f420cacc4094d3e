#pragma once
// The AI registry: which AIs exist and which tasks each offers. The document is
// compiled into the program and read once, on first use.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::tollan::run {

struct AiEntry {
    std::string tool;
    std::string provider;
    std::string label;
    std::vector<std::string> tasks;
    std::string model_prefix;
    std::vector<std::string> efforts;
    bool resume = false;
};

struct Registry {
    std::uint32_t version = 0;
    std::vector<std::string> tasks;
    std::map<std::string, AiEntry> ais;
    std::vector<std::string> errors;
};

// Reads a registry document. Keys are matched exactly and other keys skipped; a repeated
// or missing key or a value of the wrong type is an error naming what was expected.
Registry parse_registry(std::string_view text);

// The program's own registry, parsed on first use; a document that does not read ends
// the process.
const Registry& registry();

}  // namespace quill::tollan::run
