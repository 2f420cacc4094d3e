/*
 * Answers where a tool's executable is and which tools are absent, and records who holds an
 * install slot or a pending sign-in. A lookup goes from the enabled check to the private store and
 * then, if configured, to the user's own installs. Slots and sign-ins each sit behind their own
 * mutex in shared state, which is why const methods can change them. A caller keeps the Busy from
 * begin_install while it installs, and pairs register_login with end_login.
 */
#include "tollan.h"

#include <exception>

#include "launch.h"

namespace quill::tollan {
namespace fs = std::filesystem;

Config Config::make(fs::path store_dir, std::string user_agent) {
    Config config;
    config.store_dir = std::move(store_dir);
    config.user_agent = std::move(user_agent);
    return config;
}

Busy::Busy(Busy&& other) noexcept : slots_(std::move(other.slots_)), tool_(other.tool_) {}

Busy::~Busy() {
    // A moved-from Busy holds no slots, so the slot is freed once, by the object that received it
    // last.
    if (!slots_) return;
    std::lock_guard held(slots_->lock);
    slots_->running.erase(tool_);
}

Tollan::Tollan(Config config)
    : config_(std::make_shared<const Config>(std::move(config))),
      install_slots_(std::make_shared<Busy::Slots>()),
      logins_(std::make_shared<Logins>()) {}

std::expected<void, Error> Tollan::enabled(Tool tool) const {
    for (const auto listed : config_->tools) {
        if (listed == tool) return {};
    }
    return std::unexpected(Error{ErrorCode::cli_missing, tool, "not used by this app"});
}

fs::path Tollan::app_dir(Tool tool) const { return config_->store_dir / store_folder(tool); }

std::optional<Installed> Tollan::app_copy(Tool tool) const {
    return newest_installed(app_dir(tool), executable_path(tool));
}

std::optional<Found> Tollan::find(Tool tool) const {
    if (!enabled(tool)) return std::nullopt;
    if (auto copy = app_copy(tool)) return Found{Source::app, copy->executable};
    if (!config_->search_user_installs) return std::nullopt;
    auto candidates = user_candidates(tool);
    if (const auto extra = config_->extra_paths.find(tool); extra != config_->extra_paths.end()) {
        candidates.insert(candidates.end(), extra->second.begin(), extra->second.end());
    }
    if (auto path = find_user(program_name(tool), candidates)) return Found{Source::own, *path};
    return std::nullopt;
}

asio::awaitable<std::expected<Found, Error>> Tollan::find_async(runtime::Runtime& runtime, Tool tool) const {
    std::optional<Found> found;
    // Named, not a temporary: g++ 12 destroys a capturing lambda written inside a
    // co_await expression twice.
    auto lookup = [self = *this, tool] { return self.find(tool); };
    try {
        found = co_await runtime.run_blocking(std::move(lookup));
    } catch (const std::exception& failure) {
        // An exception from the lookup becomes an internal error, which a caller can tell apart
        // from cli_missing, the answer for a tool that is disabled or not found.
        co_return std::unexpected(Error::unexpected(failure.what()));
    }
    if (!found) co_return std::unexpected(Error{ErrorCode::cli_missing, tool, ""});
    co_return *found;
}

std::vector<ToolInfo> Tollan::info() const {
    std::vector<ToolInfo> report;
    for (const auto tool : config_->tools) {
        ToolInfo entry{tool, std::nullopt, std::nullopt, installing(tool)};
        if (const auto found = find(tool)) entry.in_use = found->source;
        // Asked separately because Found carries no version. A tool present only as the user's own
        // install has in_use set and app_version empty.
        if (const auto copy = app_copy(tool)) entry.app_version = copy->version;
        report.push_back(std::move(entry));
    }
    return report;
}

std::vector<Tool> Tollan::missing() const {
    std::vector<Tool> absent;
    if (!config_->auto_install) return absent;
    for (const auto tool : config_->tools) {
        // Only the private store counts here: a tool the user installed personally is still listed
        // as missing.
        if (!app_copy(tool)) absent.push_back(tool);
    }
    return absent;
}

std::expected<Busy, Error> Tollan::begin_install(Tool tool) const {
    std::lock_guard held(install_slots_->lock);
    if (!install_slots_->running.insert(tool).second) return std::unexpected(Error{ErrorCode::busy, tool, ""});
    // The temporary Busy is moved into the result and destroyed while `held` still owns the mutex.
    // Its destructor must therefore return early when moved from; locking again there would
    // deadlock.
    return Busy(install_slots_, tool);
}

bool Tollan::installing(Tool tool) const {
    std::lock_guard held(install_slots_->lock);
    return install_slots_->running.contains(tool);
}

void Tollan::register_login(Tool tool, runtime::Notifier notifier) const {
    std::lock_guard held(logins_->lock);
    // A second sign-in for the same tool replaces the first one's entry without notifying it.
    logins_->pending.insert_or_assign(tool, std::move(notifier));
}

void Tollan::end_login(Tool tool) const {
    std::lock_guard held(logins_->lock);
    logins_->pending.erase(tool);
}

void Tollan::end_login(Tool tool, const runtime::Notifier& own) const {
    std::lock_guard held(logins_->lock);
    // If sign-in A was replaced by B, A's late clean-up finds B's notifier, sees that it differs
    // and leaves it alone.
    if (const auto found = logins_->pending.find(tool); found != logins_->pending.end() && found->second == own) {
        logins_->pending.erase(found);
    }
}

void Tollan::cancel_login(Tool tool) const {
    std::optional<runtime::Notifier> notifier;
    {
        std::lock_guard held(logins_->lock);
        // Copied out so that notify runs after the lock is released; the woken sign-in may call
        // end_login, which takes the same mutex. The entry itself stays until then.
        if (const auto found = logins_->pending.find(tool); found != logins_->pending.end()) notifier = found->second;
    }
    if (notifier) notifier->notify();
}

}  // namespace quill::tollan
