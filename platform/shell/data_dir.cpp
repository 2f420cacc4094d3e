/*
 * Builds the data folder's path from an identifier and an environment lookup that the caller can
 * replace; the folder itself is neither created nor checked for.
 */
#include "data_dir.h"

#include <cstdlib>

namespace quill::shell {

std::optional<std::string> process_env(std::string_view name) {
    if (const char* value = std::getenv(std::string(name).c_str())) return std::string(value);
    return std::nullopt;
}

std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier, const EnvLookup& env) {
    namespace fs = std::filesystem;
    // The identifier becomes one path component, so a slash or a dot name, which would lead to
    // another folder, is refused: "a/b" and ".." fail, "org.app" passes.
    if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." ||
        identifier == "..") {
        return std::unexpected("invalid bundle identifier");
    }
    const auto home = env("HOME");
    const bool home_usable = home && fs::path(*home).is_absolute();
#ifdef __APPLE__
    if (!home_usable) return std::unexpected("unknown home directory");
    return fs::path(*home) / "Library" / "Application Support" / identifier;
#else
    // Relative values are invalid by the XDG rules and are ignored.
    if (const auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg) / identifier;
    }
    // HOME matters only from here on: with XDG_DATA_HOME=/data and no HOME, the result is still
    // /data/org.app.
    if (!home_usable) return std::unexpected("unknown home directory");
    return fs::path(*home) / ".local" / "share" / identifier;
#endif
}

}  // namespace quill::shell
