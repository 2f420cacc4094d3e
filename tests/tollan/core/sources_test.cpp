/*
 * Runs release metadata in the shape of two publishers through the functions that pick a version,
 * a checksum and a download address. The JSON is built in memory with made-up hosts, so the tests
 * can damage one field at a time and compare the exact error text. A platform first becomes a
 * publisher's own name for it, and that name then selects the entry in a manifest or the asset in
 * a release. The last test looks at the built-in addresses instead of a parsed answer.
 */
#include "tollan/core/sources.h"

#include <gtest/gtest.h>

namespace quill::tollan {
namespace {

using nlohmann::json;

// A SHA-256 in hex is 64 digits long and 'a' is a hex digit, so this value is well formed. The
// refusal cases derive from it by changing the length or one character.
const std::string digest(64, 'a');

TEST(Platform, EachMachineHasItsNameInBothPublishersSchemes) {
    struct Case {
        Platform platform;
        std::optional<std::string> claude;
        std::optional<std::string> codex;
    };
    // The third field of Platform matters to one publisher on Linux only: it turns linux-x64 into
    // linux-x64-musl, while the Codex target is the musl one either way. On macOS it changes
    // neither name. An unknown system or processor gives an empty optional, not a guessed name.
    const Case cases[] = {
        {{"macos", "x86_64", false}, "darwin-x64", "x86_64-apple-darwin"},
        {{"macos", "aarch64", false}, "darwin-arm64", "aarch64-apple-darwin"},
        {{"macos", "aarch64", true}, "darwin-arm64", "aarch64-apple-darwin"},
        {{"linux", "x86_64", false}, "linux-x64", "x86_64-unknown-linux-musl"},
        {{"linux", "x86_64", true}, "linux-x64-musl", "x86_64-unknown-linux-musl"},
        {{"linux", "aarch64", true}, "linux-arm64-musl", "aarch64-unknown-linux-musl"},
        {{"windows", "x86_64", false}, "win32-x64", "x86_64-pc-windows-msvc"},
        {{"windows", "aarch64", false}, "win32-arm64", "aarch64-pc-windows-msvc"},
        {{"freebsd", "x86_64", false}, std::nullopt, std::nullopt},
        {{"linux", "riscv64", false}, std::nullopt, std::nullopt},
    };
    for (const auto& [platform, claude, codex] : cases) {
        EXPECT_EQ(claude_platform(platform), claude) << platform.os << "-" << platform.arch;
        EXPECT_EQ(codex_target(platform), codex) << platform.os << "-" << platform.arch;
    }
    // The machine that runs the tests must itself be in the supported set, so this line fails on a
    // system such as the freebsd row above.
    const auto here = Platform::current();
    EXPECT_TRUE(claude_platform(here)) << here.os << "-" << here.arch;
}

TEST(ClaudeRelease, LatestVersionManifestAndDownloadPlace) {
    EXPECT_EQ(claude_latest("2.1.3\n").value(), "2.1.3");
    // The markup is 63 characters long, so the 80 that the error may quote end after 17 of the
    // x's. A web page served in place of a version thus stays short in the message.
    const std::string page = "<!DOCTYPE html><html><head><title>Not here</title></head><body>" + std::string(100, 'x');
    EXPECT_EQ(claude_latest(page).error(), "unexpected latest version: " + page.substr(0, 80));
    // Characters, not bytes: a multi-byte character is never cut.
    std::string accents;
    // This character takes two bytes in UTF-8: 90 of them are 180 bytes, and the 80 that are kept
    // are 160 bytes.
    for (int i = 0; i < 90; ++i) accents += "\u00e9";
    EXPECT_EQ(claude_latest(accents).error(), "unexpected latest version: " + accents.substr(0, 160));

    // The checksum is a json value and not a string, so that a number can be put in its place
    // below.
    const auto manifest = [](json checksum) { return json{{"platforms", {{"linux-x64", {{"checksum", checksum}}}}}}; };
    EXPECT_EQ(claude_checksum(manifest(digest), "linux-x64"), digest);
    // One digit short, one digit long, the right length with a character that is not hex, and a
    // value that is no string.
    for (const json& bad :
         {json(std::string(63, 'a')), json(std::string(65, 'a')), json(std::string(63, 'a') + "g"), json(42)}) {
        EXPECT_FALSE(claude_checksum(manifest(bad), "linux-x64")) << bad;
    }
    // An array has no keys to look up. The answer must be an ordinary failure, since an escaping
    // JSON exception would fail the test.
    EXPECT_FALSE(claude_checksum(json::array(), "linux-x64"));

    const auto package = claude_package("https://r.test/claude-code-releases", "2.1.3", manifest(digest), "linux-x64");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->url, "https://r.test/claude-code-releases/2.1.3/linux-x64/claude");
    EXPECT_EQ(package->sha256, digest);
    // The Windows program carries the .exe suffix in its address; the platform name alone decides
    // this.
    const json windows = {{"platforms", {{"win32-x64", {{"checksum", digest}}}}}};
    EXPECT_EQ(claude_package("https://r.test/c", "2.1.3", windows, "win32-x64")->url,
              "https://r.test/c/2.1.3/win32-x64/claude.exe");
    EXPECT_EQ(claude_package("https://r.test/c", "2.1.3", manifest(digest), "darwin-arm64").error(),
              "Claude Code 2.1.3: the manifest has no darwin-arm64");
}

TEST(CodexRelease, EveryRefusalNamesItsReason) {
    const std::string target = "x86_64-unknown-linux-musl";
    const std::string name = "codex-package-" + target + ".tar.gz";
    const std::string prefix = "https://r.test/codex/releases/";
    // The name stays the wanted one in all assets made here, so a refusal comes from the digest or
    // the address.
    const auto asset = [&](json digest_text, std::string url) {
        return json{{"name", name}, {"digest", digest_text}, {"browser_download_url", url}};
    };
    const auto release = [&](json tag, json assets) { return json{{"tag_name", tag}, {"assets", assets}}; };
    const json good = asset("sha256:" + digest, prefix + "rust-v0.46.0/" + name);

    const auto package = codex_package(release("rust-v0.46.0", {good}), target, prefix);
    ASSERT_TRUE(package) << package.error();
    // The version is the tag without its rust-v prefix, so rust-v0.46.0 becomes 0.46.0.
    EXPECT_EQ(package->version, "0.46.0");
    EXPECT_EQ(package->sha256, digest);

    struct Case {
        json release;
        std::string error;
    };
    // The rows follow the path through a release: tag, asset name, digest, address. A missing tag
    // leaves the end of the message empty. The digest must have the sha256 label and 64 digits,
    // and substr(1) leaves 63. The last two rows differ from the prefix in the host and in the
    // path, so both parts have to match.
    const Case cases[] = {
        {release("rust-v", {good}), "unexpected Codex release tag: rust-v"},
        {release("v0.46.0", {good}), "unexpected Codex release tag: v0.46.0"},
        {release("rust-v0.46", {good}), "unexpected Codex release tag: rust-v0.46"},
        {json{{"assets", {good}}}, "unexpected Codex release tag: "},
        {release("rust-v0.46.0", json::array()), "Codex 0.46.0 has no " + name},
        {release("rust-v0.46.0", {{{"name", "codex-package-other.tar.gz"}}}), "Codex 0.46.0 has no " + name},
        // Only the first asset of the wanted name counts, even when a later one is sound.
        {release("rust-v0.46.0", {asset("sha256:bad", prefix), good}), "Codex 0.46.0: " + name + " has no sha256"},
        {release("rust-v0.46.0", {asset("sha512:" + digest, prefix)}), "Codex 0.46.0: " + name + " has no sha256"},
        {release("rust-v0.46.0", {asset("sha256:" + digest.substr(1), prefix)}),
         "Codex 0.46.0: " + name + " has no sha256"},
        {release("rust-v0.46.0", {asset("sha256:" + digest, "https://elsewhere.test/codex/releases/" + name)}),
         "Codex 0.46.0: unexpected download place for " + name},
        {release("rust-v0.46.0", {asset("sha256:" + digest, "https://r.test/other/" + name)}),
         "Codex 0.46.0: unexpected download place for " + name},
    };
    for (const auto& [body, error] : cases) EXPECT_EQ(codex_package(body, target, prefix).error(), error) << body;

    // No release document is needed here: the address follows from version and target, with rust-v
    // put back in front of the version.
    EXPECT_EQ(codex_github_url("https://gh.test/openai/codex/releases/download/", "0.46.0", target),
              "https://gh.test/openai/codex/releases/download/rust-v0.46.0/" + name);
}

TEST(Sources, EveryDefaultAddressIsHttps) {
    const auto sources = Sources::defaults();
    EXPECT_TRUE(sources.claude_base.starts_with("https://"));
    // Stops the test on a wrong size, because the last line reads element 1.
    ASSERT_EQ(sources.codex_sources.size(), 2u);
    for (const auto& source : sources.codex_sources) {
        EXPECT_TRUE(source.latest_url.starts_with("https://")) << source.latest_url;
        // The tag follows the prefix directly, as in the GitHub address above, so the slash has to
        // be part of the prefix.
        EXPECT_TRUE(source.download_prefix.starts_with("https://") && source.download_prefix.ends_with("/"));
    }
    // The GitHub address is held in two settings; changing one without the other fails here.
    EXPECT_EQ(sources.codex_github, sources.codex_sources[1].download_prefix);
}

}  // namespace
}  // namespace quill::tollan
