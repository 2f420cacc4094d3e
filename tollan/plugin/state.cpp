/*
 * Keeps one process-wide copy of the tool state behind a lock, so that native commands can reach
 * it without the plug-in's cells. The setup publishes it once, and readers get a reference to it.
 */
#include "state.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

namespace quill::tollan::plugin {

namespace {

struct PublishedState {
    std::mutex lock;
    std::optional<TollanState> state;
};

// A function-local static is built on first use, so callers don't depend on the initialisation
// order between source files.
PublishedState& published() {
    static PublishedState cell;
    return cell;
}

}  // namespace

std::string_view app_update_mode_name(const AppUpdate& update) {
    if (std::holds_alternative<GitUpdate>(update)) return "git";
    if (std::holds_alternative<NoAppUpdate>(update)) return "none";
    // Reached for `UpdaterMode`; a new alternative would also be named "updater" until it gets its
    // own check.
    return "updater";
}

const TollanState& tollan_state() {
    auto& cell = published();
    std::lock_guard held(cell.lock);
    if (!cell.state) {
        std::cerr << "the tollan plug-in's state was asked for before its setup ran\n";
        std::abort();
    }
    // Set once and never replaced, so the reference stays valid after the lock.
    return *cell.state;
}

void publish_tollan_state(const TollanState& state) {
    auto& cell = published();
    std::lock_guard held(cell.lock);
    if (!cell.state) cell.state.emplace(state);
}

}  // namespace quill::tollan::plugin
