/*
 * Registers running jobs by id so that another job can stop them. A guard adds its notifier on
 * entry and removes it on destruction, both under the table's lock; the shared table lives as long
 * as any guard.
 */
#include "runs.h"

#include <optional>

namespace quill::tollan::run {

AiRuns::AiRuns() : table_(std::make_shared<Table>()) {}

void AiRuns::cancel(const std::string& run_id) const {
    std::optional<runtime::Notifier> found;
    {
        std::lock_guard held(table_->lock);
        if (auto entry = table_->runs.find(run_id); entry != table_->runs.end()) found = entry->second;
    }
    // Notified from a copy after the lock is released, so whatever it wakes can use the table.
    if (found) found->notify();
}

RunGuard::RunGuard(std::shared_ptr<AiRuns::Table> table, std::string run_id, asio::any_io_executor executor)
    : table_(std::move(table)), run_id_(std::move(run_id)), notifier_(std::move(executor)) {}

std::expected<std::unique_ptr<RunGuard>, AiError> RunGuard::enter(const AiRuns& runs, std::string run_id,
                                                                  asio::any_io_executor executor) {
    std::unique_ptr<RunGuard> guard(new RunGuard(runs.table_, std::move(run_id), std::move(executor)));
    if (guard->run_id_.empty()) return guard;
    // Declared after `guard`, so on refusal the lock is released before the guard's destructor
    // takes it again.
    std::lock_guard held(runs.table_->lock);
    if (!runs.table_->runs.emplace(guard->run_id_, guard->notifier_).second) {
        return std::unexpected(AiError::of(AiCode::run_id_invalid));
    }
    return guard;
}

RunGuard::~RunGuard() {
    if (run_id_.empty()) return;
    std::lock_guard held(table_->lock);
    // A refused guard carries the same id, but its notifier differs, so the running job's entry
    // stays.
    if (auto entry = table_->runs.find(run_id_); entry != table_->runs.end() && entry->second == notifier_) {
        table_->runs.erase(entry);
    }
}

}  // namespace quill::tollan::run
