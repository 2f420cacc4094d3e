#pragma once
// What the shell needs of the built-in configuration; start-up fills it in.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "permission_table.h"

namespace quill::shell {

struct WindowSpec {
    std::string label;
    std::string title;
    std::string url;  // a path among the embedded files, e.g. "index.html"
    int width = 0;
    int height = 0;
    std::vector<std::string> icons;  // PNG bytes, one per size
};

struct Asset {
    std::string mime_type;
    std::string body;  // uncompressed bytes
};

struct Context {
    std::string identifier;         // names the per-user data folder
    std::string product_name = {};  // the application's name, as plug-ins introduce it
    std::string version;
    WindowSpec window = {};
    // The security policy sent with a page served from the embedded files.
    std::function<std::string(std::string_view path)> security_policy = {};
    // Looks up an embedded file by its URL path ("/index.html"); nullopt when absent.
    std::function<std::optional<Asset>(std::string_view path)> find_asset = {};
    // Which plug-in commands the page may call; nothing is granted without it.
    PermissionTable permissions = {};
    // The configuration's settings by plug-in name, read by each plug-in at its setup.
    std::map<std::string, nlohmann::json> plugin_settings = {};
};

}  // namespace quill::shell
