#pragma once
// The tool manager: which tools this application manages, where a usable copy lives,
// which installs are running, how many runs of each tool are in progress, and the
// install and upkeep of the private copies. Copies of a Tollan share everything, so a
// copy handed to a blocking task sees and changes the same counts and slots.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "platform/http/http.h"
#include "platform/runtime/notifier.h"
#include "platform/runtime/runtime.h"
#include "sources.h"
#include "store.h"
#include "tool.h"

namespace quill::tollan {

struct Config {
    std::filesystem::path store_dir;
    std::string user_agent;
    std::vector<Tool> tools{Tool::claude, Tool::codex};
    Sources sources = Sources::defaults();
    Platform platform = Platform::current();
    std::map<Tool, std::vector<std::filesystem::path>> extra_paths;
    bool search_user_installs = false;
    bool auto_install = true;
    // An authority trusted instead of the system's store for the release servers; only
    // the tests set it, for their server on 127.0.0.1.
    std::optional<std::filesystem::path> ca_file;
    // What one package download may bring, and what the Codex package may unpack to; only
    // the tests lower them.
    std::uint64_t max_download_bytes = http::default_download_bound;
    archive::Bounds unpack_bounds = {};
    // Hears each package download of an install: the bytes so far and the length the
    // server announced, at most a few times a second and always once it is whole.
    std::function<void(Tool, std::uint64_t received, std::optional<std::uint64_t> total)> on_download;
    // The wall clock of the daily check; tests replace it.
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

    static Config make(std::filesystem::path store_dir, std::string user_agent);
};

struct Found {
    Source source;
    std::filesystem::path path;
};

// Holds one tool's install slot; dropping it frees the slot.
class Busy {
public:
    Busy(Busy&& other) noexcept;
    Busy& operator=(Busy&&) = delete;
    ~Busy();

private:
    friend class Tollan;
    struct Slots {
        std::mutex lock;
        std::set<Tool> running;
    };
    Busy(std::shared_ptr<Slots> slots, Tool tool) : slots_(std::move(slots)), tool_(tool) {}
    std::shared_ptr<Slots> slots_;
    Tool tool_;
};

class Tollan {
public:
    explicit Tollan(Config config);

    const Config& config() const { return *config_; }

    std::expected<void, Error> enabled(Tool tool) const;
    std::filesystem::path app_dir(Tool tool) const;
    std::optional<Installed> app_copy(Tool tool) const;

    // The private copy always wins; a user install is looked for only when the setting
    // allows it. Blocking: it may start a login shell.
    std::optional<Found> find(Tool tool) const;
    asio::awaitable<std::expected<Found, Error>> find_async(runtime::Runtime& runtime, Tool tool) const;

    // Blocking.
    std::vector<ToolInfo> info() const;
    std::vector<Tool> missing() const;

    std::expected<Busy, Error> begin_install(Tool tool) const;
    bool installing(Tool tool) const;

    InUse begin(Tool tool) const { return usage_.begin(tool); }
    bool idle(Tool tool) const { return usage_.idle(tool); }

    // A pending sign-in registers the notifier that cancels it.
    void register_login(Tool tool, runtime::Notifier notifier) const;
    void end_login(Tool tool) const;
    // Removes the entry only while it is still `own`: a newer sign-in keeps its own.
    void end_login(Tool tool, const runtime::Notifier& own) const;
    void cancel_login(Tool tool) const;

    // The newest version of the tool from its publisher, or the one already in the store.
    // Blocking; install_async runs it on the blocking pool.
    std::expected<std::string, Error> install(Tool tool) const;
    asio::awaitable<std::expected<std::string, Error>> install_async(runtime::Runtime& runtime, Tool tool) const;

    // Installs missing tools, checks installed ones once a day, prunes idle ones.
    Maintained maintain() const;
    asio::awaitable<Maintained> maintain_async(runtime::Runtime& runtime) const;

private:
    std::expected<std::string, Error> install_claude(const std::filesystem::path& tool_folder) const;
    std::expected<std::string, Error> install_codex(const std::filesystem::path& tool_folder) const;

    struct Logins {
        std::mutex lock;
        std::map<Tool, runtime::Notifier> pending;
    };
    std::shared_ptr<const Config> config_;
    Usage usage_;
    std::shared_ptr<Busy::Slots> install_slots_;
    std::shared_ptr<Logins> logins_;
};

}  // namespace quill::tollan
