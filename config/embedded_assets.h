#pragma once
// The web user interface compiled into the executable: each file of the Vite build,
// brotli-compressed, under its URL path ("/index.html", "/assets/index-1a2b.js"), and
// the content-security hashes of its scripts. The tables are generated at build time.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quill::config {

struct Asset {
    std::string_view path;
    std::string_view mime_type;
    std::span<const std::uint8_t> compressed;
    std::size_t size = 0;  // uncompressed
};

// Hashes of inline scripts and styles of one page.
struct PageHashes {
    std::string_view path;
    std::span<const std::string_view> hashes;
};

struct EmbeddedAssets {
    std::span<const Asset> assets;  // ordered by path
    // "'sha256-<base64>'" of every script file's uncompressed bytes.
    std::span<const std::string_view> script_hashes;
    std::span<const PageHashes> page_hashes;
};

// The tables generated from the web build.
EmbeddedAssets web_assets();

// The window icons rendered from the logo mark, "/icon-<size>.png".
EmbeddedAssets window_icons();

// Exact match on the URL path; nullptr when absent.
const Asset* find_asset(const EmbeddedAssets& assets, std::string_view path);

// Decompresses one asset on request; an error names the path.
std::expected<std::string, std::string> decompress(const Asset& asset);

}  // namespace quill::config
