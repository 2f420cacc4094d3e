/*
 * Turns the publishers' announcements into one package to download: a version, an address and a
 * sha256. The platform is first translated into each publisher's naming; the Claude path then goes
 * from a plain version text to a manifest, while the Codex path reads a single release document.
 * Announcement content is checked for type and form before use, and a mismatch becomes a text
 * instead of an exception. Apart from the sysctl query on x86-64 macOS builds, these functions
 * only transform their arguments or build settings.
 */
#include "sources.h"

#include "platform/runtime/process.h"
#include "store.h"

#ifndef QUILL_CLAUDE_ORIGIN
// Each origin can be set when compiling. It must not end in a slash, because the paths appended to
// it begin with one.
#define QUILL_CLAUDE_ORIGIN "https://downloads.claude.ai"
#endif
#ifndef QUILL_CODEX_ORIGIN
#define QUILL_CODEX_ORIGIN "https://codex.openai.com"
#endif
#ifndef QUILL_GITHUB_API_ORIGIN
#define QUILL_GITHUB_API_ORIGIN "https://api.github.com"
#endif
#ifndef QUILL_GITHUB_ORIGIN
#define QUILL_GITHUB_ORIGIN "https://github.com"
#endif

namespace quill::tollan {

// The order of the Codex sources is the order in which the install tries them. `github_downloads`
// serves both as the address prefix demanded of the GitHub source and as the base of the fallback
// address; it has to end in a slash, since codex_github_url appends "rust-v" directly.
Sources Sources::defaults() {
    const std::string codex_origin = QUILL_CODEX_ORIGIN;
    const std::string github_downloads = std::string(QUILL_GITHUB_ORIGIN) + "/openai/codex/releases/download/";
    return Sources{
        std::string(QUILL_CLAUDE_ORIGIN) + "/claude-code-releases",
        {
            {codex_origin + "/codex/channels/latest", codex_origin + "/codex/releases/"},
            {std::string(QUILL_GITHUB_API_ORIGIN) + "/repos/openai/codex/releases/latest", github_downloads},
        },
        github_downloads,
    };
}

// System and architecture are fixed at compile time. An architecture named "unknown" is refused by
// both naming functions below, which the install reports as an unsupported platform.
Platform Platform::current() {
#if defined(__APPLE__)
    Platform platform{"macos", "", false};
#elif defined(_WIN32)
    Platform platform{"windows", "", false};
#else
    Platform platform{"linux", "", false};
#endif
#if defined(__x86_64__) || defined(_M_X64)
    platform.arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    platform.arch = "aarch64";
#else
    platform.arch = "unknown";
#endif
#if defined(__APPLE__) && defined(__x86_64__)
    // A translated process sees itself as x86-64, so the system has to be asked. With "-i" an
    // unknown key is no error and yields empty output, and then, as after a failed query, the
    // architecture stays x86_64; only the answer "1" changes it.
    runtime::Command query;
    query.program = "sysctl";
    query.args = {"-in", "sysctl.proc_translated"};
    const auto answer = runtime::run_to_end(query, {}, std::chrono::seconds(10));
    if (answer && answer->out.find_first_not_of(" \t\r\n") != std::string::npos) {
        const auto first = answer->out.find_first_not_of(" \t\r\n");
        const auto last = answer->out.find_last_not_of(" \t\r\n");
        if (answer->out.substr(first, last - first + 1) == "1") platform.arch = "aarch64";
    }
#endif
    return platform;
}

// macos with aarch64 becomes "darwin-arm64", windows with x86_64 becomes "win32-x64". The result
// is both the manifest key and a folder in the download address.
std::optional<std::string> claude_platform(const Platform& platform) {
    std::string os_word;
    if (platform.os == "macos")
        os_word = "darwin";
    else if (platform.os == "linux")
        os_word = "linux";
    else if (platform.os == "windows")
        os_word = "win32";
    else
        return std::nullopt;
    std::string arch_word;
    if (platform.arch == "x86_64")
        arch_word = "x64";
    else if (platform.arch == "aarch64")
        arch_word = "arm64";
    else
        return std::nullopt;
    // The musl flag counts on Linux only: "linux-x64-musl" with it, "linux-x64" without.
    return os_word + "-" + arch_word + (platform.os == "linux" && platform.musl ? "-musl" : "");
}

// On Linux the musl build is chosen whatever the musl flag says, for example
// "aarch64-unknown-linux-musl".
std::optional<std::string> codex_target(const Platform& platform) {
    if (platform.arch != "x86_64" && platform.arch != "aarch64") return std::nullopt;
    if (platform.os == "windows") return platform.arch + "-pc-windows-msvc";
    if (platform.os == "macos") return platform.arch + "-apple-darwin";
    if (platform.os == "linux") return platform.arch + "-unknown-linux-musl";
    return std::nullopt;
}

// Counts UTF-8 characters by taking one byte and then every continuation byte (10xxxxxx) after it,
// so the cut never falls inside a character. A text of 100 two-byte letters is cut to 160 bytes.
std::string short_text(const std::string& text) {
    std::size_t i = 0;
    for (int characters = 0; i < text.size() && characters < 80; ++characters) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

namespace {

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// 64 hex digits are the 32 bytes of a sha256. Upper case is accepted too, which is why the install
// lowercases the digest for the stamp.
bool is_hex_digest(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

// The body must be nothing but a version: "2.1.5\n" gives "2.1.5", while an error page is refused
// and quoted in shortened form. The trimmed text is returned because it becomes part of addresses
// and folder names.
std::expected<std::string, std::string> claude_latest(const std::string& body) {
    const std::string trimmed = trim(body);
    if (!parse_version(trimmed)) return std::unexpected("unexpected latest version: " + short_text(trimmed));
    return trimmed;
}

// Reads platforms, then the platform's entry, then its checksum, and checks the type at each
// level, since get<std::string>() throws on anything but a string. A malformed digest is treated
// like a missing one.
std::optional<std::string> claude_checksum(const nlohmann::json& manifest, const std::string& platform_name) {
    if (!manifest.is_object()) return std::nullopt;
    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object()) return std::nullopt;
    const auto entry = platforms->find(platform_name);
    if (entry == platforms->end() || !entry->is_object()) return std::nullopt;
    const auto checksum = entry->find("checksum");
    if (checksum == entry->end() || !checksum->is_string()) return std::nullopt;
    const auto text = checksum->get<std::string>();
    if (!is_hex_digest(text)) return std::nullopt;
    return text;
}

std::expected<Package, std::string> claude_package(const std::string& claude_base, const std::string& version,
                                                   const nlohmann::json& manifest, const std::string& platform_name) {
    const auto checksum = claude_checksum(manifest, platform_name);
    if (!checksum) return std::unexpected("Claude Code " + version + ": the manifest has no " + platform_name);
    const std::string file = platform_name.starts_with("win32") ? "claude.exe" : "claude";
    // For version 2.1.5 on darwin-arm64 the address is the base plus "/2.1.5/darwin-arm64/claude".
    // It is built here and not read from the manifest; only the checksum comes from there.
    return Package{version, claude_base + "/" + version + "/" + platform_name + "/" + file, *checksum};
}

// Accepts a release only if its tag, the asset for the target, the digest and the address all
// pass. The first failing check decides the message.
std::expected<Package, std::string> codex_package(const nlohmann::json& release, const std::string& target,
                                                  const std::string& download_prefix) {
    // An absent field, a field of another type and a parent that is no object all give nullopt.
    // The callers turn that into an empty string, which then fails their format check.
    const auto text_at = [&](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        if (!object.is_object()) return std::nullopt;
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    const std::string tag = text_at(release, "tag_name").value_or("");
    // "rust-v" is 6 characters, so "rust-v0.46.0" gives "0.46.0". A tag such as
    // "rust-v0.47.0-alpha.1" is refused, because its third part "0-alpha.1" is not a plain number.
    if (!tag.starts_with("rust-v") || !parse_version(tag.substr(6))) {
        return std::unexpected("unexpected Codex release tag: " + short_text(tag));
    }
    const std::string version = tag.substr(6);
    const std::string asset_name = "codex-package-" + target + ".tar.gz";

    const nlohmann::json* asset = nullptr;
    // The tag check has already shown that `release` is an object. contains() has to come first,
    // because operator[] on a const object is undefined for a missing key.
    if (release.contains("assets") && release["assets"].is_array()) {
        for (const auto& candidate : release["assets"]) {
            if (text_at(candidate, "name") == asset_name) {
                // Points into `release`, which the caller keeps alive for the whole call.
                asset = &candidate;
                break;
            }
        }
    }
    if (asset == nullptr) return std::unexpected("Codex " + version + " has no " + asset_name);
    const std::string digest = text_at(*asset, "digest").value_or("");
    // 71 is the 7 characters of "sha256:" plus 64 hex digits; the prefix is cut off before the
    // digest is stored.
    if (digest.size() != 71 || !digest.starts_with("sha256:") || !is_hex_digest(digest.substr(7))) {
        return std::unexpected("Codex " + version + ": " + asset_name + " has no sha256");
    }
    const std::string url = text_at(*asset, "browser_download_url").value_or("");
    // The address comes from the announcement itself, so it is accepted only below the place that
    // belongs to the source that was asked.
    if (!url.starts_with(download_prefix)) {
        return std::unexpected("Codex " + version + ": unexpected download place for " + asset_name);
    }
    return Package{version, url, digest.substr(7)};
}

// `codex_github` must end in a slash. Version 0.46.0 gives
// "rust-v0.46.0/codex-package-<target>.tar.gz" below it.
std::string codex_github_url(const std::string& codex_github, const std::string& version, const std::string& target) {
    return codex_github + "rust-v" + version + "/codex-package-" + target + ".tar.gz";
}

}  // namespace quill::tollan
