#pragma once
// The configuration the application carries inside the executable: identity, the one
// window, the page's security policy, the self-updater's settings and the permission table. Nothing here is
// read at run time; the feed host, its public key and the maker's name are build settings.

#include <expected>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "embedded_assets.h"
#include "platform/shell/permission_table.h"

namespace quill::config {

struct Identity {
    std::string product_name;
    std::string version;     // major.minor.patch
    std::string identifier;  // names the per-user data folder
    std::string package_name;
    std::string description;
    std::string authors;
};

struct WindowConfig {
    std::string label;
    std::string url;  // a page among the embedded files
    std::string title;
    int width = 0;
    int height = 0;
};

// Directive name -> sources. Only script-src gains the embedded scripts' hashes.
struct SecurityPolicy {
    std::map<std::string, std::vector<std::string>> directives;
};

struct DevServer {
    std::string url;
};

struct BuiltinConfig {
    Identity identity;
    std::vector<WindowConfig> windows;
    SecurityPolicy security;
    DevServer dev_server;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    // Settings by plug-in name; only "updater" has any.
    std::map<std::string, nlohmann::json> plugin_settings;
    // Which commands of the shell's core and of its plug-ins the window may call.
    shell::PermissionTable permissions;
    EmbeddedAssets assets;
};

// Fails when the version is not a semantic version or the development server address
// is not a URL; start-up treats either as fatal.
std::expected<BuiltinConfig, std::string> build_config(EmbeddedAssets assets);

// The policy text sent with a page served from the embedded files: the directives with
// the global script hashes and the page's own hashes added to script-src.
std::string content_security_policy(const BuiltinConfig& config, std::string_view page_path);

}  // namespace quill::config
