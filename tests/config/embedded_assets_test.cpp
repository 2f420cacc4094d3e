/*
 * Looks up embedded files by path, decompresses them and compares them with the files they were
 * made from. The window icons are a separate set, searched with the same find_asset and
 * decompress. A failed lookup gives null, while damaged data gives an error text.
 */
#include <gtest/gtest.h>

#include "config/embedded_assets.h"
#include "config/tools/asset_pack.h"
#include "fixture.h"

namespace quill::config {
namespace {

using fixture::read_bytes;
using fixture::web_folder;

TEST(EmbeddedAssets, ServesEachFileByItsExactPath) {
    const auto assets = fixture_assets();
    for (const std::string_view path : {"/index.html", "/assets/app.js", "/personas/calliope.png"}) {
        const Asset* asset = find_asset(assets, path);
        ASSERT_NE(asset, nullptr) << path;
        const auto bytes = decompress(*asset);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        EXPECT_EQ(*bytes, read_bytes(web_folder / path.substr(1))) << path;
    }
    EXPECT_EQ(find_asset(assets, "/index.html")->mime_type, "text/html");
    // No path is normalised: a missing slash, another letter case, a trailing space, a folder and
    // the root all miss, and / does not stand for /index.html.
    for (const std::string_view path : {"index.html", "/INDEX.html", "/index.html ", "/assets", "/", ""}) {
        EXPECT_EQ(find_asset(assets, path), nullptr) << path;
    }
}

TEST(EmbeddedAssets, CarriesTheScriptHashesAndAnEmptyListForThePage) {
    const auto assets = fixture_assets();
    ASSERT_EQ(assets.script_hashes.size(), 2u);
    EXPECT_EQ(assets.script_hashes[0], script_hash(read_bytes(web_folder / "assets/app.js")));
    EXPECT_EQ(assets.script_hashes[1], script_hash(read_bytes(web_folder / "assets/chunk.js")));
    // The page keeps its entry even though its list of hashes is empty.
    ASSERT_EQ(assets.page_hashes.size(), 1u);
    EXPECT_EQ(assets.page_hashes[0].path, "/index.html");
    EXPECT_TRUE(assets.page_hashes[0].hashes.empty());
}

TEST(EmbeddedAssets, TheWindowIconsArePngPicturesOfEverySize) {
    const auto icons = window_icons();
    // Together with the loop below, the count means that these six sizes are present and no
    // others.
    ASSERT_EQ(icons.assets.size(), 6u);
    for (const std::string_view size : {"32", "48", "64", "128", "256", "512"}) {
        const std::string path = "/icon-" + std::string(size) + ".png";
        const Asset* icon = find_asset(icons, path);
        ASSERT_NE(icon, nullptr) << path;
        const auto bytes = decompress(*icon);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        // These eight bytes are the signature that opens a PNG file.
        EXPECT_TRUE(bytes->starts_with("\x89PNG\r\n\x1a\n")) << path;
    }
}

TEST(EmbeddedAssets, ACorruptEntryIsAnErrorNamingThePath) {
    // Three bytes that do not decompress, in an entry that claims a size of 10.
    const std::uint8_t garbage[] = {0xff, 0x00, 0x13};
    const Asset broken{"/broken.js", "text/javascript", garbage, 10};
    const auto bytes = decompress(broken);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_NE(bytes.error().find("/broken.js"), std::string::npos);
}

}  // namespace
}  // namespace quill::config
