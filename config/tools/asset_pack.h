#pragma once
// Packs the web build for embedding: every file brotli-compressed under its URL path,
// and the content-security hash of every script. The build tool writes the result out
// as C++ tables.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quill::config {

struct PackedFile {
    std::string url_path;  // "/assets/index-1a2b.js"
    std::string mime_type;
    std::string compressed;
    std::size_t size = 0;
};

struct PackedWeb {
    std::vector<PackedFile> files;           // ordered by URL path
    std::vector<std::string> script_hashes;  // in the order of their files
};

// Fails when the folder has no index.html (the web build has not run) or a file
// cannot be read.
std::expected<PackedWeb, std::string> pack_web_build(const std::filesystem::path& dist);

// Every file of any folder (the window icons); fails only when a file cannot be read.
std::expected<PackedWeb, std::string> pack_folder(const std::filesystem::path& folder);

// "'sha256-<base64>'" of the bytes.
std::string script_hash(std::string_view bytes);

std::string_view mime_type_for(const std::filesystem::path& file);

// C++ source defining `EmbeddedAssets <function_name>()` over the packed files.
std::string table_source(const PackedWeb& web, std::string_view function_name);

}  // namespace quill::config
