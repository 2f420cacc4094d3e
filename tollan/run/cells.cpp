#include "cells.h"

#include <filesystem>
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

Tollan get() {
    auto& cell = manager_cell();
    // Concurrent first callers wait here, so the fallback is made once.
    std::lock_guard held(cell.lock);
    if (!cell.tollan) {
        cell.tollan.emplace(
            Config::make(std::filesystem::temp_directory_path() / "tollan-run-no-app-cli", "tollan-run"));
    }
    return *cell.tollan;
}

InUse begin(Tool tool) { return get().begin(tool); }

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
