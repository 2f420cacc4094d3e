#pragma once
// The record file a stand-in tool appends a JSON object per line to.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::testing {

// A stand-in may still be appending its last line while a test reads, so only lines that end count.
inline std::vector<nlohmann::json> record_lines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line) && !in.eof();) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

}  // namespace quill::testing
