#pragma once
// The plug-in "updater": the application's self-updater over the signed update feed.
//
//   check {timeout?: ms}
//       asks the feed (the first endpoint of the settings that answers, its placeholders
//       {{target}}, {{arch}} and {{current_version}} filled for this machine) and answers
//       null when there is nothing newer, else
//       {rid, currentVersion, version, date, body, rawJson}; `rid` names the update for
//       the install.
//   download {rid, onEvent: channel}
//       downloads the package into a staging file beside the executable, checking its
//       signature against the built-in key as the bytes arrive, and sends on the channel
//       the JSON texts {"event":"Started","data":{"contentLength":N|null}},
//       {"event":"Progress","data":{"chunkLength":N}} and {"event":"Finished"} once the
//       download is whole. The staged package is kept for `install`; a later download
//       replaces it.
//   install {rid}
//       replaces the executable with the staged package of `rid` in one rename.
//   download_and_install {rid, onEvent: channel}
//       the two in one call. The relaunch is the process plug-in's.
//
// The feed answers a JSON object {version, notes, date, url, signature} (an empty answer
// means no update); `signature` is the minisign signature file in Base64, and its trusted
// comment must name the version ("version:X.Y.Z") and the package's file name
// ("file:NAME"), so that an old signed package cannot be offered again as a new one.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_call.h"
#include "platform/http/http.h"
#include "plugin.h"

namespace quill::runtime {
class Runtime;
}

namespace quill::shell {

// The settings of the built-in configuration: endpoints and the Base64 of the minisign
// public-key file.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
};

std::expected<UpdaterSettings, std::string> read_updater_settings(const Json& settings);

// What only tests change.
// The most an update package may bring: many times the executable's size today.
inline constexpr std::uint64_t default_package_bound = std::uint64_t{512} << 20;

struct UpdaterOptions {
    std::uint64_t max_package_bytes = default_package_bound;
    // Replaces the configuration's settings.
    std::optional<Json> settings;
    // The authority that signed the feed's certificate, instead of the system's store.
    std::optional<std::filesystem::path> ca_file;
    // The file an update replaces; the running executable when unset.
    std::optional<std::filesystem::path> executable;
};

// "linux", "darwin" or "windows"; "x86_64" or "aarch64".
std::string_view update_target();
std::string_view update_arch();

// The endpoint with its placeholders filled.
std::string feed_address(std::string_view endpoint, std::string_view current_version);

// Major, minor and patch compared as numbers; a pre-release ("-rc.1") is older than the
// version without one. Nullopt when either is not a version.
std::optional<std::strong_ordering> compare_versions(std::string_view left, std::string_view right);

struct Update {
    std::string version;
    std::string current_version;
    std::optional<std::string> notes = {};
    std::optional<std::string> date = {};
    std::string url;
    std::string signature;
    Json raw = {};
};

// Nullopt when the feed offers nothing newer than `current_version`.
std::expected<std::optional<Update>, std::string> check_for_update(const UpdaterSettings& settings,
                                                                   std::string_view current_version,
                                                                   const http::Options& options);

// Download progress: bytes received so far, and the whole size when announced.
using DownloadProgress = http::Progress;

// Downloads the update into a staging file beside `executable`, checking its signature
// as the bytes arrive (the package is never held in memory), and answers the staged
// file. On any failure the staged file is gone. `downloaded` runs once the package has
// arrived whole, before the signature's verdict.
std::expected<std::filesystem::path, std::string> download_update(const Update& update, const UpdaterSettings& settings,
                                                                  const std::filesystem::path& executable,
                                                                  const http::Options& options,
                                                                  const DownloadProgress& progress = {},
                                                                  const std::function<void()>& downloaded = {});

// Puts a package staged by download_update in place of `executable` in one rename; on a
// failure before the rename the executable is untouched and the staged file is gone.
std::expected<void, std::string> install_staged(const std::filesystem::path& staged,
                                                const std::filesystem::path& executable);

// download_update, then install_staged.
std::expected<void, std::string> install_update(const Update& update, const UpdaterSettings& settings,
                                                const std::filesystem::path& executable, const http::Options& options,
                                                const DownloadProgress& progress = {},
                                                const std::function<void()>& downloaded = {});

// The running executable's path, also after an update replaced the file.
std::expected<std::filesystem::path, std::string> running_executable();

// Reads its settings and the running version from the application's context at setup.
// Task rows run on `runtime`, which must outlive the plug-in.
Plugin updater_plugin(runtime::Runtime& runtime, UpdaterOptions options = {});

}  // namespace quill::shell
