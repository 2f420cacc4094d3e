/*
 * Builds the configuration from the fixture's embedded assets and checks the identity, the window,
 * the content security policy and the updater settings. Each test builds its own copy through
 * fixture_config. The policy's hashes are recomputed from the fixture files, while the other
 * expected values are written out.
 */
#include <gtest/gtest.h>

#include "config/builtin_config.h"
#include "config/tools/asset_pack.h"
#include "fixture.h"

namespace quill::config {
namespace {

using fixture::read_bytes;
using fixture::web_folder;

BuiltinConfig fixture_config() {
    auto config = build_config(fixture_assets());
    // EXPECT is needed here: ASSERT returns without a value, which does not compile in a function
    // that returns one.
    EXPECT_TRUE(config.has_value()) << config.error();
    return *config;
}

TEST(BuiltinConfig, IdentityAndTheOneWindow) {
    const auto config = fixture_config();
    EXPECT_EQ(config.identity.product_name, "Quillmere Vale");
    EXPECT_EQ(config.identity.version, "0.2.19");
    EXPECT_EQ(config.identity.identifier, "com.quillmere.vale");
    // size() counts bytes, and the em dash takes three of them.
    EXPECT_EQ(config.identity.description.size(), 112u);  // UTF-8, with an em dash
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& window = config.windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Quillmere Vale");
    EXPECT_EQ(window.width, 1200);
    EXPECT_EQ(window.height, 800);
}

TEST(BuiltinConfig, PolicyLocksScriptsToOurOwnFilesAndLeavesFetchesOpen) {
    const auto config = fixture_config();
    // The whole string is compared, so an added directive fails as well. With no default-src or
    // connect-src, the policy puts no limit on fetches.
    const std::string expected = "base-uri 'self'; object-src 'none'; script-src 'self' vale: " +
                                 script_hash(read_bytes(web_folder / "assets/app.js")) + " " +
                                 script_hash(read_bytes(web_folder / "assets/chunk.js"));
    EXPECT_EQ(content_security_policy(config, "/index.html"), expected);
}

TEST(BuiltinConfig, UpdaterChecksTheSignedFeedOfTheWebService) {
    const auto config = fixture_config();
    ASSERT_TRUE(config.plugin_settings.contains("updater"));
    EXPECT_EQ(config.plugin_settings.size(), 1u);
    const auto& updater = config.plugin_settings.at("updater");
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    const auto endpoint = updater.at("endpoints")[0].get<std::string>();
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    // The placeholders in double braces are still unfilled in the configuration.
    EXPECT_TRUE(endpoint.ends_with("/api/app/update/{{target}}/{{arch}}/{{current_version}}")) << endpoint;
    EXPECT_TRUE(updater.at("pubkey").is_string());
    EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
}

}  // namespace
}  // namespace quill::config
