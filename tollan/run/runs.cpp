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
    if (found) found->notify();
}

RunGuard::RunGuard(const AiRuns& runs, std::string run_id, asio::any_io_executor executor)
    : table_(runs.table_), run_id_(std::move(run_id)), notifier_(std::move(executor)) {
    std::lock_guard held(table_->lock);
    table_->runs.insert_or_assign(run_id_, notifier_);
}

RunGuard::~RunGuard() {
    std::lock_guard held(table_->lock);
    if (auto entry = table_->runs.find(run_id_); entry != table_->runs.end() && entry->second == notifier_) {
        table_->runs.erase(entry);
    }
}

}  // namespace quill::tollan::run
