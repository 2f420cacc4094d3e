#pragma once
// Where the publishers announce their releases, how this machine is named in each
// publisher's scheme, and how an announcement becomes one download to verify. Pure
// functions: failures are English texts that the install turns into errors.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::tollan {

struct CodexSource {
    std::string latest_url;
    std::string download_prefix;
};

struct Sources {
    std::string claude_base;
    std::vector<CodexSource> codex_sources;
    std::string codex_github;

    // The publishers' https origins are build settings.
    static Sources defaults();
};

struct Platform {
    std::string os;
    std::string arch;
    bool musl = false;

    // What the application was built for; an x86-64 build on macOS that runs translated
    // on Apple silicon is named by the native architecture.
    static Platform current();
};

struct Package {
    std::string version;
    std::string url;
    std::string sha256;
};

std::optional<std::string> claude_platform(const Platform& platform);
std::optional<std::string> codex_target(const Platform& platform);

std::expected<std::string, std::string> claude_latest(const std::string& body);
std::optional<std::string> claude_checksum(const nlohmann::json& manifest, const std::string& platform_name);
std::expected<Package, std::string> claude_package(const std::string& claude_base, const std::string& version,
                                                   const nlohmann::json& manifest, const std::string& platform_name);
std::expected<Package, std::string> codex_package(const nlohmann::json& release, const std::string& target,
                                                  const std::string& download_prefix);
std::string codex_github_url(const std::string& codex_github, const std::string& version, const std::string& target);

// The first 80 characters (not bytes), so a long or hostile body never floods a message.
std::string short_text(const std::string& text);

}  // namespace quill::tollan
