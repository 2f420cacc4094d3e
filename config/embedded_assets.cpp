/*
 * Finds an embedded file by binary search and unpacks it with one Brotli call; the search works
 * only while the table stays sorted by path.
 */
#include "embedded_assets.h"

#include <algorithm>

#include <brotli/decode.h>

namespace quill::config {

const Asset* find_asset(const EmbeddedAssets& assets, std::string_view path) {
    const auto found = std::ranges::lower_bound(assets.assets, path, {}, &Asset::path);
    // The search gives the first path not less than the wanted one, which may be a different file.
    if (found == assets.assets.end() || found->path != path) return nullptr;
    return &*found;
}

std::expected<std::string, std::string> decompress(const Asset& asset) {
    std::string bytes(asset.size, '\0');
    std::size_t decoded_size = bytes.size();
    const auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded_size,
                                                reinterpret_cast<std::uint8_t*>(bytes.data()));
    // A result shorter than the recorded size is an error too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) {
        return std::unexpected("cannot decompress the embedded file " + std::string(asset.path));
    }
    return bytes;
}

}  // namespace quill::config
