// Installing and updating the private copies. The whole pipeline is blocking (libcurl
// transfers and store steps alike) and runs on the runtime's blocking pool through the
// async wrappers; installs of one tool exclude each other through its install slot.

#include <exception>

#include "platform/http/http.h"
#include "platform/text/outside_json.h"
#include "tollan.h"

namespace quill::tollan {
namespace fs = std::filesystem;

namespace {

// Both limits cover a whole transfer: 20 seconds for the small announcement texts, 900 seconds (15
// minutes) for a package.
constexpr std::chrono::seconds text_timeout{20};
constexpr std::chrono::seconds download_timeout{900};

// The tool stays empty here and in from_http; install() fills it in at the one place where every
// installer error passes.
Error install_failed(std::string detail) { return Error{ErrorCode::install_failed, std::nullopt, std::move(detail)}; }

// A wrong checksum keeps its own code, so a caller can tell a package with unexpected content from
// a transfer that merely failed.
Error from_http(const http::Failure& failure) {
    return Error{failure.checksum_mismatch ? ErrorCode::checksum_mismatch : ErrorCode::install_failed, std::nullopt,
                 failure.detail};
}

// Digests are accepted in either letter case, and this gives the completion stamp one spelling.
// The cast to unsigned char is needed because std::tolower is undefined for negative values.
std::string lowercase(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A version folder that holds the executable and its completion stamp.
bool complete(const fs::path& tool_folder, const std::string& version, const std::string& executable) {
    // The error_code overloads turn a missing folder or an unreadable path into false instead of
    // an exception. Because place() writes the stamp after everything else, an executable without
    // a stamp does not count.
    std::error_code error;
    return fs::is_regular_file(tool_folder / version / executable, error) &&
           fs::is_regular_file(tool_folder / version / completion_stamp, error);
}

// The install's report of a download, thinned out so that the page is not flooded.
http::Progress download_progress(const Config& config, Tool tool) {
    // An empty callable means no reporting. Otherwise the result refers to `config` by reference
    // and must not outlive it; the shared `last` keeps one throttle state even when the callable
    // is copied.
    if (!config.on_download) return {};
    struct Last {
        std::chrono::steady_clock::time_point at;
        std::optional<std::uint64_t> received;
    };
    return
        [&config, tool, last = std::make_shared<Last>()](std::uint64_t received, std::optional<std::uint64_t> total) {
            // `last->received` starts empty, so the first report passes even when it is 0 bytes.
            // After that a repeated count is dropped.
            if (last->received == received) return;
            const auto now = std::chrono::steady_clock::now();
            const bool whole = total && received >= *total;
            // At most one report per 250 ms, except that the final one passes at once. With a
            // report at 0 ms, one at 100 ms is dropped and one at 260 ms goes through; the clock
            // restarts only on a report that was let through.
            if (!whole && last->received && now - last->at < std::chrono::milliseconds(250)) return;
            *last = Last{now, received};
            config.on_download(tool, received, total);
        };
}

// The byte limit is set for the text fetches as well as the packages; only the time limit differs
// between the two kinds of call.
http::Options http_options(const Config& config, std::chrono::seconds overall) {
    http::Options options;
    options.user_agent = config.user_agent;
    options.ca_file = config.ca_file;
    options.overall_timeout = overall;
    options.max_download_bytes = config.max_download_bytes;
    return options;
}
}  // namespace

// Resolves in steps, each of which ends the install on failure: platform name, latest version,
// manifest, package, verified download, placement. The returned version is the one now in place,
// whether it was just downloaded or already there.
std::expected<std::string, Error> Tollan::install_claude(const fs::path& tool_folder) const {
    const auto& config = *config_;
    const auto platform_name = claude_platform(config.platform);
    if (!platform_name) {
        return std::unexpected(
            Error{ErrorCode::unsupported_platform, std::nullopt, config.platform.os + "-" + config.platform.arch});
    }
    const auto latest = http::fetch_text(config.sources.claude_base + "/latest", http_options(config, text_timeout));
    if (!latest) return std::unexpected(from_http(latest.error()));
    const auto version = claude_latest(*latest);
    if (!version) return std::unexpected(install_failed(version.error()));
    // When the latest version is already complete, the check costs a single text fetch: neither
    // the manifest nor the package is requested.
    if (complete(tool_folder, *version, executable_path(Tool::claude))) return *version;

    const auto manifest_text = http::fetch_text(config.sources.claude_base + "/" + *version + "/manifest.json",
                                                http_options(config, text_timeout));
    if (!manifest_text) return std::unexpected(from_http(manifest_text.error()));
    const auto manifest = text::parse_outside_json(*manifest_text);
    if (!manifest) return std::unexpected(install_failed("manifest: " + manifest.error()));
    const auto package = claude_package(config.sources.claude_base, *version, *manifest, *platform_name);
    if (!package) return std::unexpected(install_failed(package.error()));

    // The download lies inside the tool folder so that claude_fill can rename it into the staging
    // folder without crossing file systems. A leftover from an interrupted run matches the
    // ".download-" prefix that prune() removes.
    const fs::path download = tool_folder / (".download-" + *version);
    if (auto fetched =
            http::download_verified(package->url, download, package->sha256, http_options(config, download_timeout),
                                    download_progress(config, Tool::claude));
        !fetched) {
        return std::unexpected(from_http(fetched.error()));
    }
    const auto placed = place(tool_folder, *version, lowercase(package->sha256), claude_fill(download));
    std::error_code ignored;
    // After a successful fill the file has been renamed away and there is nothing to remove; this
    // matters when place() failed before that point. The result is ignored so that it cannot hide
    // the outcome of `placed`.
    fs::remove(download, ignored);
    if (!placed) return std::unexpected(install_failed(placed.error()));
    return *version;
}

// Differs from the Claude install in two ways: several announcement sources are tried in turn, and
// a failed transfer gets a second chance at the GitHub address.
std::expected<std::string, Error> Tollan::install_codex(const fs::path& tool_folder) const {
    const auto& config = *config_;
    const auto target = codex_target(config.platform);
    if (!target) {
        return std::unexpected(
            Error{ErrorCode::unsupported_platform, std::nullopt, config.platform.os + "-" + config.platform.arch});
    }
    std::optional<Package> package;
    std::string reasons;
    // The first source that yields a package wins and later ones are not asked. A source fails on
    // its fetch, on its JSON or on its content, and each failure adds its reason, so the final
    // message lists them all, joined by "; ".
    for (const auto& source : config.sources.codex_sources) {
        std::string reason;
        if (const auto body = http::fetch_text(source.latest_url, http_options(config, text_timeout)); !body) {
            reason = body.error().detail;
        } else if (const auto release = text::parse_outside_json(*body); !release) {
            reason = source.latest_url + ": " + release.error();
        } else if (auto resolved = codex_package(*release, *target, source.download_prefix); !resolved) {
            reason = resolved.error();
        } else {
            package = std::move(*resolved);
            break;
        }
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    if (!package) return std::unexpected(install_failed(reasons));
    if (complete(tool_folder, package->version, executable_path(Tool::codex))) return package->version;

    const fs::path download = tool_folder / (".download-" + package->version + ".tar.gz");
    const auto progress = download_progress(config, Tool::codex);
    // Not const, because the fallback below replaces it; after that block `fetched` holds the
    // outcome of the whole download.
    auto fetched = http::download_verified(package->url, download, package->sha256,
                                           http_options(config, download_timeout), progress);
    // Only a transfer failure leads to the fallback. A checksum mismatch is final, and the
    // fallback file is held to the same sha256 as the first one.
    if (!fetched && !fetched.error().checksum_mismatch) {
        const auto fallback = codex_github_url(config.sources.codex_github, package->version, *target);
        // A package that was resolved from GitHub may already carry exactly this address, and then
        // a second attempt would only repeat the first.
        if (fallback != package->url) {
            auto retried = http::download_verified(fallback, download, package->sha256,
                                                   http_options(config, download_timeout), progress);
            if (!retried) {
                // The message keeps both reasons, while the error code follows the second attempt:
                // a mismatch there is reported as checksum_mismatch.
                retried.error().detail = fetched.error().detail + "; " + retried.error().detail;
                fetched = std::move(retried);
            } else {
                fetched = {};
            }
        }
    }
    if (!fetched) return std::unexpected(from_http(fetched.error()));
    const auto placed =
        place(tool_folder, package->version, lowercase(package->sha256), codex_fill(download, config.unpack_bounds));
    std::error_code ignored;
    // codex_fill only reads the archive, so unlike the Claude download it is still here after a
    // success and has to be deleted.
    fs::remove(download, ignored);
    if (!placed) return std::unexpected(install_failed(placed.error()));
    return package->version;
}

// Order matters: the slot is taken before the tool folder is touched and stays held until return,
// through the pruning. Errors from enabled() and begin_install() are passed on as they are.
std::expected<std::string, Error> Tollan::install(Tool tool) const {
    if (auto allowed = enabled(tool); !allowed) return std::unexpected(allowed.error());
    auto slot = begin_install(tool);
    if (!slot) return std::unexpected(slot.error());
    const fs::path tool_folder = app_dir(tool);
    auto result = tool == Tool::claude ? install_claude(tool_folder) : install_codex(tool_folder);
    if (!result) {
        result.error().tool = tool;
        return result;
    }
    // Only a success is stamped, including one that found the latest version already present.
    // After a failure the old stamp stays, so due() does not put off the next attempt.
    mark_checked(tool_folder);
    // The slot is still held, so no other install of the tool can be placing a version.
    if (usage_.idle(tool)) prune(tool_folder, *result);
    return result;
}

// Handles each configured tool on its own, so one tool's failure does not stop the others. A busy
// slot means another install is at work and is not reported as a failure.
Maintained Tollan::maintain() const {
    Maintained report;
    for (const auto tool : config_->tools) {
        const auto old = app_copy(tool);
        if (!old) {
            // Without automatic installs a tool that has no private copy is left alone; updates
            // below concern only copies that already exist.
            if (!config_->auto_install) continue;
            const auto installed = install(tool);
            if (installed)
                report.installed.push_back(tool);
            else if (installed.error().code != ErrorCode::busy)
                report.failed.push_back(installed.error());
            continue;
        }
        if (due(app_dir(tool), config_->now())) {
            const auto updated = install(tool);
            // install() also succeeds when nothing newer exists, so only a changed version counts
            // as an update.
            if (updated && *updated != old->version) report.updated.push_back(tool);
            if (!updated && updated.error().code != ErrorCode::busy) report.failed.push_back(updated.error());
        }
        // Pruning holds the install slot, so it never removes what a running install places.
        if (usage_.idle(tool)) {
            if (auto slot = begin_install(tool)) {
                // The newest version is read again under the slot, since the install above or
                // another one may have replaced `old`. This pruning also runs when no check was
                // due, which clears versions that were in use earlier.
                if (const auto newest = app_copy(tool)) prune(app_dir(tool), newest->version);
            }
        }
    }
    return report;
}

asio::awaitable<std::expected<std::string, Error>> Tollan::install_async(runtime::Runtime& runtime, Tool tool) const {
    // Named, not a temporary (see find_async).
    auto work = [self = *this, tool] { return self.install(tool); };
    // The work owns a copy of this object, taken when the coroutine first runs, so the original
    // has to live until then. An exception from the pool or the install comes back as an error
    // value.
    try {
        co_return co_await runtime.run_blocking(std::move(work));
    } catch (const std::exception& failure) {
        co_return std::unexpected(Error::unexpected(failure.what()));
    }
}

asio::awaitable<Maintained> Tollan::maintain_async(runtime::Runtime& runtime) const {
    auto work = [self = *this] { return self.maintain(); };
    try {
        co_return co_await runtime.run_blocking(std::move(work));
    } catch (const std::exception& failure) {
        // An exception discards whatever the run had gathered, and the report then holds this one
        // error alone.
        co_return Maintained{{}, {}, {Error::unexpected(failure.what())}};
    }
}

}  // namespace quill::tollan
