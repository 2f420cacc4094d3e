/*
 * Holds two process-wide values, the tool manager and the client name, each behind its own lock.
 * The host fills them during setup and jobs read copies, so no caller holds a reference into a
 * cell.
 */
#include "cells.h"

#include <mutex>
#include <optional>

namespace quill::tollan::run::cell {

namespace {

struct ToolManagerCell {
    std::mutex lock;
    std::optional<Tollan> tollan;
};

ToolManagerCell& manager_cell() {
    static ToolManagerCell cell;
    return cell;
}

struct NameCell {
    std::mutex lock;
    std::optional<std::string> name;
};

NameCell& name_cell() {
    static NameCell cell;
    return cell;
}

}  // namespace

void set(const Tollan& tollan) {
    auto& cell = manager_cell();
    std::lock_guard held(cell.lock);
    if (!cell.tollan) cell.tollan.emplace(tollan);
}

std::expected<Tollan, AiError> get() {
    auto& cell = manager_cell();
    std::lock_guard held(cell.lock);
    if (!cell.tollan) return std::unexpected(AiError::unexpected("no tool manager: the tollan plug-in is not set up"));
    // Returned as a copy, so the lock is released before the caller uses the manager.
    return *cell.tollan;
}

// Without a registered manager the error from `get` is passed on and no guard is made.
std::expected<InUse, AiError> begin(Tool tool) {
    auto manager = get();
    if (!manager) return std::unexpected(manager.error());
    return manager->begin(tool);
}

void set_client_name(std::string name) {
    auto& cell = name_cell();
    std::lock_guard held(cell.lock);
    if (!cell.name) cell.name = std::move(name);
}

std::string client_name() {
    auto& cell = name_cell();
    std::lock_guard held(cell.lock);
    return cell.name.value_or("tollan-run");
}

}  // namespace quill::tollan::run::cell
