/*
 * Assembles the fixed configuration from build settings and constants, and turns its page policy
 * into text. build_config checks the version and the development server address before it fills
 * anything, so a caller gets either a complete configuration or an error text.
 * content_security_policy later reads that same object and joins the stored directives with the
 * hashes held in the embedded asset tables. The helpers above them are plain checks and builders
 * that share no state.
 */
#include "builtin_config.h"

#include <algorithm>
#include <cctype>

#include "config/build_settings.h"
#include "config/permission_table.h"
#include "platform/shell/own_pages.h"

namespace quill::config {
namespace {

constexpr std::string_view product_name = "Quillmere Vale";
constexpr std::string_view dev_server_url = "http://localhost:1420/";

bool is_number_part(std::string_view part) {
    if (part.empty() || !std::ranges::all_of(part, [](unsigned char c) { return std::isdigit(c); })) {
        return false;
    }
    // A lone "0" passes but "01" does not, as semantic versioning forbids leading zeros.
    return part.size() == 1 || part.front() != '0';
}

// major.minor.patch with an optional "-pre-release" and "+build" tail.
bool is_semantic_version(std::string_view version) {
    const auto tail = version.find_first_of("-+");
    std::string_view core = version.substr(0, tail);
    // A separator with nothing after it is refused, so "1.2.3-" fails.
    if (tail != std::string_view::npos && tail + 1 == version.size()) return false;
    for (int part = 0; part < 3; ++part) {
        const auto dot = core.find('.');
        if ((part < 2) == (dot == std::string_view::npos)) return false;
        if (!is_number_part(core.substr(0, dot))) return false;
        core = part < 2 ? core.substr(dot + 1) : std::string_view{};
    }
    return true;
}

// scheme "://" host, as the development server address must be.
bool is_url(std::string_view url) {
    const auto separator = url.find("://");
    // An empty scheme has to be refused here, since scheme.front() below needs at least one
    // character.
    if (separator == 0 || separator == std::string_view::npos) return false;
    const auto scheme = url.substr(0, separator);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front())) || !std::ranges::all_of(scheme, [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        })) {
        return false;
    }
    const auto authority = url.substr(separator + 3);
    return !authority.empty() && authority.front() != '/';
}

nlohmann::json updater_settings() {
    return {
        {"endpoints",
         {std::string(build::web_service_origin) + "/api/app/update/{{target}}/{{arch}}/{{current_version}}"}},
        {"pubkey", std::string(build::updater_public_key)},
        {"windows", {{"installMode", "passive"}}},
    };
}

}  // namespace

std::expected<BuiltinConfig, std::string> build_config(EmbeddedAssets assets) {
    if (!is_semantic_version(build::version)) {
        return std::unexpected("the version \"" + std::string(build::version) + "\" is not a semantic version");
    }
    if (!is_url(dev_server_url)) {
        return std::unexpected("the development server address \"" + std::string(dev_server_url) + "\" is not a URL");
    }
    BuiltinConfig config;
    config.identity = {
        .product_name = std::string(product_name),
        .version = std::string(build::version),
        .identifier = "com.quillmere.vale",
        .package_name = "quillmere-vale",
        .description = "Quillmere Vale \u2014 AI 家庭教師がスクラムで PDCA を回す語学試験 (TOEIC) 学習デスクトップ",
        .authors = std::string(build::maker_name),
    };
    config.windows = {{
        .label = "main",
        .url = "index.html",
        .title = std::string(product_name),
        .width = 1200,
        .height = 800,
    }};
    // The page may fetch, and load images, styles, fonts and media, from any origin
    // (the cloud backend, the maker's web service, lesson audio); scripts only from
    // its own files. Our own scheme is named besides 'self' because a custom scheme's
    // origin is not matched by 'self' in every web view.
    config.security.directives = {
        {"base-uri", {"'self'"}},
        {"object-src", {"'none'"}},
        {"script-src", {"'self'", std::string(shell::own_scheme) + ":"}},
    };
    config.dev_server = {std::string(dev_server_url)};
    config.frontend_dist = "../dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.plugin_settings = {{"updater", updater_settings()}};
    config.permissions = permission_table();
    // Copies only the spans, so the tables behind them must outlive the configuration.
    config.assets = assets;
    return config;
}

std::string content_security_policy(const BuiltinConfig& config, std::string_view page_path) {
    std::string policy;
    // The map yields directives in name order, so the text starts "base-uri 'self'; object-src
    // 'none'; script-src 'self'" and the hashes land at its end.
    for (const auto& [directive, sources] : config.security.directives) {
        if (!policy.empty()) policy += "; ";
        policy += directive;
        for (const auto& source : sources) policy += " " + source;
        if (directive != "script-src") continue;
        for (const auto hash : config.assets.script_hashes) (policy += " ") += hash;
        for (const auto& page : config.assets.page_hashes) {
            // The path must match exactly; a page without an entry gets only the global script
            // hashes.
            if (page.path != page_path) continue;
            for (const auto hash : page.hashes) (policy += " ") += hash;
        }
    }
    return policy;
}

}  // namespace quill::config
