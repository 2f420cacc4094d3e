/*
 * Finds, downloads, checks and installs a newer build of the application, and offers these steps
 * to the page as commands. A check asks the configured endpoints in turn and stores a newer
 * release under a numeric id. A download by that id fills a staging file beside the executable and
 * verifies its signature; an install then renames that file over the executable. The commands
 * share one UpdaterState, whose mutex is released before any network or install work. Nothing here
 * restarts the process, so the old image keeps running after an install.
 */
#include "updater_plugin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "app.h"
#include "platform/digest/base64.h"
#include "platform/minisign/minisign.h"
#include "platform/runtime/runtime.h"
#include "platform/text/outside_json.h"
#include "registry.h"

namespace quill::shell {

namespace fs = std::filesystem;

namespace {

// Ends the message of a failure that leaves the old executable in place; a fault found after the
// rename must not carry it.
constexpr std::string_view not_installed = "; the update was not installed";

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again and cannot make the loop endless. `from` must not be empty.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct ParsedVersion {
    std::uint64_t numbers[3] = {};
    std::string pre_release;
};

// Accepts exactly three dot-separated decimal numbers, with an optional pre-release after a dash
// and a build part after a plus. "1.4.0-rc.1+7" gives 1, 4, 0 and "rc.1"; "1.4" and "v1.4.0" give
// nothing.
std::optional<ParsedVersion> parse_version(std::string_view text) {
    // The build part goes first because it may itself hold a dash: in "1.4.0+a-b" the "b" must not
    // be taken for a pre-release.
    if (const auto build = text.find('+'); build != std::string_view::npos) text = text.substr(0, build);
    ParsedVersion version;
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = text.substr(dash + 1);
        if (version.pre_release.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    for (int part = 0; part < 3; ++part) {
        const auto dot = part < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto digits = text.substr(0, dot);
        if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        // The digits are known to be valid here, so the error left to catch is a number too large
        // for 64 bits.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), version.numbers[part]).ec != std::errc{}) {
            return std::nullopt;
        }
        text = part < 2 ? text.substr(dot + 1) : std::string_view();
    }
    return version;
}

// An absent key and a null both count as no value. A value of another type throws, which
// check_for_update turns into an error that names the feed's address.
std::optional<std::string> optional_text(const Json& feed, const char* key) {
    const auto found = feed.find(key);
    if (found == feed.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw std::invalid_argument(std::string("`") + key + "` is not a text");
    return found->get<std::string>();
}

// An empty text counts as missing too, so an Update read from a feed has a non-empty version,
// address and signature.
std::string required_text(const Json& feed, const char* key) {
    auto value = optional_text(feed, key);
    if (!value || value->empty()) throw std::invalid_argument(std::string("`") + key + "` is missing");
    return *value;
}

// The last segment of the address's path.
std::string file_name_of(std::string_view url) {
    // The query and fragment are cut first, since they may contain slashes: "a/app.bin?x=1/2"
    // gives "app.bin". Without any slash, rfind gives npos, and adding 1 wraps to 0, so the whole
    // text is the name.
    url = url.substr(0, url.find_first_of("?#"));
    return std::string(url.substr(url.rfind('/') + 1));
}

// Compares whole words separated by blanks or tabs, not substrings: "version:1.2.3" is not found
// in a comment that says "version:1.2.30".
bool has_token(std::string_view comment, std::string_view token) {
    while (!comment.empty()) {
        const auto start = comment.find_first_not_of(" \t");
        if (start == std::string_view::npos) return false;
        comment.remove_prefix(start);
        const auto end = comment.find_first_of(" \t");
        if (comment.substr(0, end) == token) return true;
        comment = end == std::string_view::npos ? std::string_view() : comment.substr(end);
    }
    return false;
}

// The setting holds the key's text wrapped in Base64, so it is decoded before the minisign parser
// reads it. An empty setting is an error of its own, which keeps updates off in a build without a
// key.
std::expected<minisign::PublicKey, std::string> built_in_key(const UpdaterSettings& settings) {
    if (settings.pubkey.empty()) return std::unexpected("no update key is built in, so no update can be trusted");
    auto file = digest::base64_decode(settings.pubkey);
    if (!file) return std::unexpected("the built-in update key is not Base64");
    auto key = minisign::parse_public_key(std::string(file->begin(), file->end()));
    if (!key) return std::unexpected("the built-in update key: " + key.error());
    return key;
}

// Everything that can be judged before a byte is downloaded.
std::expected<minisign::Signature, std::string> accepted_signature(const Update& update,
                                                                   const minisign::PublicKey& key) {
    // The order is tested here again although the check tested it, because download_update accepts
    // whatever Update its caller passes.
    const auto newer = compare_versions(update.version, update.current_version);
    if (!newer) return std::unexpected("the update's version " + update.version + " is not a version");
    if (*newer != std::strong_ordering::greater) {
        return std::unexpected("the update's version " + update.version + " is not newer than the running " +
                               update.current_version);
    }
    auto text = digest::base64_decode(update.signature);
    if (!text) return std::unexpected("the update's signature is not Base64");
    auto signature = minisign::parse_signature(std::string(text->begin(), text->end()));
    if (!signature) return std::unexpected("the update's signature is unreadable: " + signature.error());
    // Comparing the key ids now gives a clear message for a release signed with another key,
    // before the transfer is spent on it.
    if (signature->key_id != key.key_id) return std::unexpected("the update is signed with another key");
    const std::string file = file_name_of(update.url);
    // The comment must name both this version and this file. A signature made for an older release
    // therefore does not pass for a feed entry that announces a higher version number.
    if (!has_token(signature->trusted_comment, "version:" + update.version) ||
        !has_token(signature->trusted_comment, "file:" + file)) {
        return std::unexpected("the update's signature is for another release (\"" + signature->trusted_comment +
                               "\", not version " + update.version + " and file " + file + ")");
    }
    return signature;
}

std::string system_error_text(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

// Works for folders as well as files: the caller passes O_DIRECTORY for a folder. Opening for
// reading is enough, since nothing is written through this descriptor.
std::expected<void, std::string> sync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(path, errno));
    const bool synced = ::fsync(fd) == 0;
    // Saved before the close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!synced) return std::unexpected(system_error_text(path, error));
    return {};
}

// A file beside the executable, made now so that a folder the user may not write to is
// found before anything is downloaded. What an install that was ended midway left there
// goes first.
std::expected<fs::path, std::string> staging_file(const fs::path& executable) {
    // For an executable called "app" the names start with ".app.update-"; the clean-up below
    // removes entries by this prefix, so other files in the folder stay. Lying in the executable's
    // own folder keeps the later rename within one file system, where it can replace the file in
    // one step.
    const std::string prefix = "." + executable.filename().string() + ".update-";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(executable.parent_path(), error)) {
        if (entry.path().filename().string().starts_with(prefix)) fs::remove(entry.path(), error);
    }
    std::string pattern = (executable.parent_path() / (prefix + "XXXXXX")).string();
    // mkstemp creates the file and writes the chosen name into `pattern`, which is why the
    // returned path is read from there. The file starts out accessible to its owner only;
    // install_staged sets the final permissions.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return std::unexpected("cannot replace " + executable.string() + ": " + std::strerror(errno) +
                               std::string(not_installed));
    }
    ::close(fd);
    return fs::path(pattern);
}

}  // namespace

// Needs at least one endpoint, and one that is not a text rejects the settings as a whole. A
// missing or non-text key is let through as empty, and built_in_key reports it when a command
// needs it.
std::expected<UpdaterSettings, std::string> read_updater_settings(const Json& settings) {
    if (!settings.is_object()) return std::unexpected("the updater's settings are not an object");
    UpdaterSettings read;
    const auto endpoints = settings.find("endpoints");
    if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty()) {
        return std::unexpected("the updater's settings name no endpoint");
    }
    for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string()) return std::unexpected("an endpoint of the updater is not a text");
        read.endpoints.push_back(endpoint.get<std::string>());
    }
    const auto pubkey = settings.find("pubkey");
    if (pubkey != settings.end() && pubkey->is_string()) read.pubkey = pubkey->get<std::string>();
    return read;
}

// Fixed when the program is compiled; whatever is neither Apple nor Windows counts as Linux.
std::string_view update_target() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

std::string_view update_arch() {
#if defined(__aarch64__)
    return "aarch64";
#else
    return "x86_64";
#endif
}

// Fills the placeholders of an endpoint: on 64-bit x86 Linux with version 1.4.0,
// "{{target}}/{{arch}}/{{current_version}}" becomes "linux/x86_64/1.4.0". An endpoint without
// placeholders is used as it stands.
std::string feed_address(std::string_view endpoint, std::string_view current_version) {
    std::string address = replace_all(std::string(endpoint), "{{target}}", update_target());
    address = replace_all(std::move(address), "{{arch}}", update_arch());
    return replace_all(std::move(address), "{{current_version}}", current_version);
}

// Gives no order when either text is not a version, so callers can report that as an error instead
// of taking it for "not newer". The build part does not count: 1.4.0+7 equals 1.4.0 and is not
// offered as an update to it.
std::optional<std::strong_ordering> compare_versions(std::string_view left, std::string_view right) {
    const auto a = parse_version(left);
    const auto b = parse_version(right);
    if (!a || !b) return std::nullopt;
    for (int part = 0; part < 3; ++part) {
        if (a->numbers[part] != b->numbers[part]) return a->numbers[part] <=> b->numbers[part];
    }
    if (a->pre_release == b->pre_release) return std::strong_ordering::equal;
    // With equal numbers the finished release outranks its pre-releases, so a running 1.4.0-rc.1
    // is offered 1.4.0, but not the other way round.
    if (a->pre_release.empty()) return std::strong_ordering::greater;
    if (b->pre_release.empty()) return std::strong_ordering::less;
    return a->pre_release <=> b->pre_release;
}

// Gives an update, nothing when the running version is current, or an error. Later endpoints are
// fallbacks for a failed fetch only: the first one that answers decides, even when its answer is
// malformed or offers nothing newer.
std::expected<std::optional<Update>, std::string> check_for_update(const UpdaterSettings& settings,
                                                                   std::string_view current_version,
                                                                   const http::Options& options) {
    // Returned as it stands when the list is empty; otherwise each failed fetch overwrites it, so
    // the caller sees the last endpoint's fault.
    std::string last_error = "the updater's settings name no endpoint";
    for (const auto& endpoint : settings.endpoints) {
        const std::string address = feed_address(endpoint, current_version);
        auto answer = http::fetch_text(address, options);
        if (!answer) {
            last_error = answer.error().detail;
            continue;
        }
        // An empty answer is how a feed says that there is no update, so it must be caught before
        // the JSON parser would reject it.
        if (answer->empty()) return std::nullopt;
        auto parsed = text::parse_outside_json(*answer);
        if (!parsed) return std::unexpected(address + ": the update feed's answer is not valid: " + parsed.error());
        Update update;
        try {
            const Json& feed = *parsed;
            if (!feed.is_object()) throw std::invalid_argument("it is not an object");
            update = Update{.version = required_text(feed, "version"),
                            .current_version = std::string(current_version),
                            .notes = optional_text(feed, "notes"),
                            .date = optional_text(feed, "date"),
                            .url = required_text(feed, "url"),
                            .signature = required_text(feed, "signature"),
                            .raw = feed};
        } catch (const std::exception& failure) {
            return std::unexpected(address + ": the update feed's answer is not valid: " + failure.what());
        }
        const auto order = compare_versions(update.version, current_version);
        if (!order) return std::unexpected(address + ": the update feed names no version: " + update.version);
        if (*order != std::strong_ordering::greater) return std::nullopt;
        return update;
    }
    return std::unexpected(last_error);
}

// Returns the path of a verified staging file, which then belongs to the caller. Key, version,
// signature text and target are judged before the staging file is made, so those refusals leave
// nothing on disk and cost no transfer.
std::expected<fs::path, std::string> download_update(const Update& update, const UpdaterSettings& settings,
                                                     const fs::path& executable, const http::Options& options,
                                                     const DownloadProgress& progress,
                                                     const std::function<void()>& downloaded) {
    auto key = built_in_key(settings);
    if (!key) return std::unexpected(key.error() + std::string(not_installed));
    auto signature = accepted_signature(update, *key);
    if (!signature) return std::unexpected(signature.error() + std::string(not_installed));
    struct stat old_file {};
    if (::stat(executable.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode)) {
        return std::unexpected("cannot replace " + executable.string() + ": it is not a file" +
                               std::string(not_installed));
    }

    auto staged = staging_file(executable);
    if (!staged) return std::unexpected(staged.error());
    // From here on a staging file exists, so failures must go through this helper, which removes
    // it.
    const auto fail = [&](std::string detail) {
        std::error_code ignored;
        fs::remove(*staged, ignored);
        return std::unexpected(std::move(detail) + std::string(not_installed));
    };

    minisign::FileVerifier verifier(*signature, *key);
    // The verifier is fed through the download's callback, so the signature is checked without
    // reading the file a second time.
    const auto check = [&verifier](std::span<const std::uint8_t> bytes) { verifier.update(bytes); };
    if (auto fetched = http::download(update.url, *staged, options, progress, check); !fetched) {
        return fail("the download failed: " + fetched.error().detail);
    }
    // Reports the end of the transfer, not success: the signature is judged on the next line and
    // may still fail.
    if (downloaded) downloaded();
    if (auto verified = verifier.finish(staged->filename().string()); !verified) return fail(verified.error());
    return *staged;
}

// Takes over the staging file: it becomes the executable, or it is removed when a step up to the
// rename fails. The order matters, because permissions and contents must be complete and on disk
// before the name points to the new file.
std::expected<void, std::string> install_staged(const fs::path& staged, const fs::path& executable) {
    const auto fail = [&](std::string detail) {
        std::error_code ignored;
        fs::remove(staged, ignored);
        return std::unexpected(std::move(detail) + std::string(not_installed));
    };
    // Looked at again because an install may come long after the download; the mode read here is
    // also the one the new file receives.
    struct stat old_file {};
    if (::stat(executable.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode)) {
        return fail("cannot replace " + executable.string() + ": it is not a file");
    }
    // The new file takes the old one's permissions, executable at least for its owner.
    if (::chmod(staged.c_str(), (old_file.st_mode & 07777) | S_IRUSR | S_IXUSR) != 0) {
        return fail(system_error_text(staged, errno));
    }
    // Without this sync, a power loss soon after the rename could leave the executable's name on a
    // file whose contents never reached the disk.
    if (auto synced = sync_path(staged, O_RDONLY); !synced) return fail(synced.error());
    // The replacement is a single step, so the path leads to either the old or the new file, never
    // to a partial one. The running process keeps the old file open.
    if (::rename(staged.c_str(), executable.c_str()) != 0) {
        return fail("cannot replace " + executable.string() + ": " + std::strerror(errno));
    }
    // The rename itself reaches the disk with the folder.
    if (auto synced = sync_path(executable.parent_path(), O_RDONLY | O_DIRECTORY); !synced) {
        // The staging file is the executable by now, so `fail` would be wrong here: it would say
        // that nothing was installed.
        return std::unexpected("the update was installed, but " + synced.error());
    }
    return {};
}

// Runs both halves in one call. Each half removes the staging file on its own failure, so there is
// nothing to clean up between them.
std::expected<void, std::string> install_update(const Update& update, const UpdaterSettings& settings,
                                                const fs::path& executable, const http::Options& options,
                                                const DownloadProgress& progress,
                                                const std::function<void()>& downloaded) {
    auto staged = download_update(update, settings, executable, options, progress, downloaded);
    if (!staged) return std::unexpected(staged.error());
    return install_staged(*staged, executable);
}

std::expected<fs::path, std::string> running_executable() {
    std::error_code error;
    std::string path = fs::read_symlink("/proc/self/exe", error).string();
    if (error) return std::unexpected("the running executable is unknown: " + error.message());
    if (constexpr std::string_view deleted = " (deleted)"; path.ends_with(deleted)) path.resize(path.size() - 8);
    return fs::path(path);
}

namespace {

// Shared by the setup and the commands. The mutex guards settings, updates, next_rid and staged;
// options and version are set by the end of the setup and only read afterwards.
struct UpdaterState {
    UpdaterOptions options;
    std::mutex mutex;
    // Starts as an error, so a command that runs before the setup is refused with this text.
    std::expected<UpdaterSettings, std::string> settings = std::unexpected("the updater is not set up");
    std::string version;
    std::map<std::uint64_t, Update> updates;
    // Ids count up from 1 and are not reused, so one from an earlier check still names the same
    // update after a later check.
    std::uint64_t next_rid = 1;
    // The package the last `download` staged, and the update it belongs to.
    std::optional<std::pair<std::uint64_t, fs::path>> staged;

    // Connecting gets at most 10 seconds and never more than the whole transfer: 20 seconds
    // overall give 10, 5 give 5.
    http::Options http_options(std::chrono::seconds overall) const {
        return http::Options{.user_agent = "quillmere-vale-updater/" + version,
                             .ca_file = options.ca_file,
                             .connect_timeout = std::min(overall, std::chrono::seconds(10)),
                             .overall_timeout = overall,
                             .idle_timeout = std::chrono::seconds(60),
                             .max_download_bytes = options.max_package_bytes};
    }

    std::expected<fs::path, std::string> executable() const {
        if (options.executable) return *options.executable;
        return running_executable();
    }
};

// The page's download events, from the transfer's running totals.
class DownloadEvents {
public:
    explicit DownloadEvents(Channel channel) : channel_(std::move(channel)) {}

    // Turns running totals into differences: totals of 100, 250 and 250 send chunks of 100 and 150
    // and then nothing. "Started" goes out once, before the first chunk, as soon as a byte or the
    // total length is known.
    void progress(std::uint64_t received, std::optional<std::uint64_t> total) {
        if (!started_) {
            // Before the answer's headers nothing is known yet.
            if (received == 0 && !total) return;
            start(total);
        }
        if (received > sent_) {
            send("Progress", Json{{"chunkLength", received - sent_}});
            sent_ = received;
        }
    }

    void finished() {
        // An empty transfer may never have reported progress; the page still gets "Started" before
        // "Finished", with a null length.
        if (!started_) start(std::nullopt);
        channel_.send(Json{{"event", "Finished"}}.dump());
    }

private:
    void start(std::optional<std::uint64_t> total) {
        started_ = true;
        send("Started", Json{{"contentLength", total ? Json(*total) : Json(nullptr)}});
    }
    void send(const char* event, Json data) { channel_.send(Json{{"event", event}, {"data", std::move(data)}}.dump()); }

    Channel channel_;
    bool started_ = false;
    std::uint64_t sent_ = 0;
};

// Answers null when there is no newer release, otherwise the update's description with the id that
// the download and install commands expect.
std::expected<OrderedJson, std::string> check(UpdaterState& state, std::optional<std::uint64_t> timeout_ms) {
    UpdaterSettings settings;
    {
        // The settings are copied so that the lock is free while the feed is asked, which can take
        // as long as the timeout.
        std::scoped_lock lock(state.mutex);
        if (!state.settings) return std::unexpected(state.settings.error());
        settings = *state.settings;
    }
    // Nothing could be installed, so the feed is not asked.
    if (auto key = built_in_key(settings); !key) return std::unexpected(key.error());
    // Milliseconds are rounded up to whole seconds, at least one: 1500 gives 2 and 0 gives 1.
    // Without a timeout from the page it is 20 seconds.
    const auto seconds = std::chrono::seconds(timeout_ms ? std::max<std::uint64_t>(1, (*timeout_ms + 999) / 1000) : 20);
    auto found = check_for_update(settings, state.version, state.http_options(seconds));
    if (!found) return std::unexpected(found.error());
    if (!*found) return OrderedJson(nullptr);
    const Update& update = **found;
    std::scoped_lock lock(state.mutex);
    const std::uint64_t rid = state.next_rid++;
    state.updates[rid] = update;
    return OrderedJson{{"rid", rid},
                       {"currentVersion", update.current_version},
                       {"version", update.version},
                       {"date", update.date ? OrderedJson(*update.date) : OrderedJson(nullptr)},
                       {"body", update.notes ? OrderedJson(*update.notes) : OrderedJson(nullptr)},
                       {"rawJson", OrderedJson(update.raw)}};
}

// Downloads the update `rid` names to a staging file with the page's download events.
std::expected<fs::path, std::string> download(UpdaterState& state, std::uint64_t rid, const Channel& channel) {
    Update update;
    UpdaterSettings settings;
    {
        // Update and settings are copied out under the lock, so other commands can go on during a
        // transfer that may last 30 minutes.
        std::scoped_lock lock(state.mutex);
        const auto found = state.updates.find(rid);
        if (found == state.updates.end()) return std::unexpected("no update is known by the id " + std::to_string(rid));
        if (!state.settings) return std::unexpected(state.settings.error());
        update = found->second;
        settings = *state.settings;
        // A new download clears what an earlier one staged beside the executable.
        state.staged.reset();
    }
    auto executable = state.executable();
    if (!executable) return std::unexpected(executable.error());
    DownloadEvents events(channel);
    // The callbacks refer to the local `events`, which works because download_update returns only
    // after the transfer has ended.
    auto staged = download_update(
        update, settings, *executable, state.http_options(std::chrono::minutes(30)),
        [&events](std::uint64_t received, std::optional<std::uint64_t> total) { events.progress(received, total); },
        [&events] { events.finished(); });
    // Reached after success and after a failed download alike, so the page's channel does not stay
    // open.
    channel.close();
    return staged;
}

std::expected<void, std::string> download_only(UpdaterState& state, std::uint64_t rid, const Channel& channel) {
    auto staged = download(state, rid, channel);
    if (!staged) return std::unexpected(staged.error());
    std::scoped_lock lock(state.mutex);
    // Recorded only after verification, together with the id, so install can refuse an id other
    // than the one downloaded last.
    state.staged = {rid, *staged};
    return {};
}

std::expected<void, std::string> install(UpdaterState& state, std::uint64_t rid) {
    fs::path staged;
    {
        std::scoped_lock lock(state.mutex);
        if (!state.staged || state.staged->first != rid) {
            return std::unexpected("the update with the id " + std::to_string(rid) + " is not downloaded");
        }
        // Taken out under the lock, so two installs cannot use the same file. A failed install
        // also uses it up: the page must download again before another try.
        staged = std::exchange(state.staged, std::nullopt)->second;
    }
    auto executable = state.executable();
    if (!executable) return std::unexpected(executable.error());
    return install_staged(staged, *executable);
}

// Passes the staged path straight on without recording it in the state, so a later install command
// finds nothing left over from this one.
std::expected<void, std::string> download_and_install(UpdaterState& state, std::uint64_t rid, const Channel& channel) {
    auto staged = download(state, rid, channel);
    if (!staged) return std::unexpected(staged.error());
    auto executable = state.executable();
    if (!executable) return std::unexpected(executable.error());
    return install_staged(*staged, *executable);
}

}  // namespace

Plugin updater_plugin(runtime::Runtime& runtime, UpdaterOptions options) {
    // Held by the setup and the command bodies through shared pointers, so it lives as long as any
    // of them.
    auto state = std::make_shared<UpdaterState>();
    state->options = std::move(options);
    return Plugin{
        .name = "updater",
        .setup = [state](App& app) -> std::expected<void, std::string> {
            std::scoped_lock lock(state->mutex);
            state->version = app.context().version;
            const auto& configured = app.context().plugin_settings;
            // Settings given in the options outrank the application's configured ones, and the two
            // are not merged.
            if (state->options.settings) {
                state->settings = read_updater_settings(*state->options.settings);
            } else if (const auto found = configured.find("updater"); found != configured.end()) {
                state->settings = read_updater_settings(found->second);
            } else {
                state->settings = std::unexpected("the updater has no settings");
            }
            // Start-up goes on without updates: the commands answer the settings' fault.
            return {};
        },
        .handle = command_handler({
            blocking_command(
                runtime, "check", [state](std::optional<std::uint64_t> timeout) { return check(*state, timeout); },
                arg::OptionalCount{"timeout"}),
            blocking_command(
                runtime, "download",
                [state](std::uint64_t rid, const Channel& channel) { return download_only(*state, rid, channel); },
                arg::Count{"rid"}, arg::Channel{"onEvent"}),
            blocking_command(
                runtime, "install", [state](std::uint64_t rid) { return install(*state, rid); }, arg::Count{"rid"}),
            blocking_command(
                runtime, "download_and_install",
                [state](std::uint64_t rid, const Channel& channel) {
                    return download_and_install(*state, rid, channel);
                },
                arg::Count{"rid"}, arg::Channel{"onEvent"}),
        }),
    };
}

}  // namespace quill::shell
