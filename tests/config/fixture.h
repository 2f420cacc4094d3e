#pragma once
// The small web build in fixture_web/, embedded by the same build tool as the real one.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/embedded_assets.h"

quill::config::EmbeddedAssets fixture_assets();

namespace quill::config::fixture {

inline const std::filesystem::path web_folder = QUILL_FIXTURE_WEB;

inline std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quill::config::fixture
