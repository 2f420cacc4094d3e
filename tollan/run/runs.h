#pragma once
// The table of running jobs: run id → the notifier that stops it. A job holds a
// RunGuard while it runs; the stop job wakes it through the table.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <asio/any_io_executor.hpp>

#include "platform/runtime/notifier.h"

namespace quill::tollan::run {

class AiRuns {
public:
    AiRuns();

    // Wakes the run registered under the id; an unknown id does nothing. A stop that
    // arrives before the run waits is kept by its notifier.
    void cancel(const std::string& run_id) const;

private:
    friend class RunGuard;
    struct Table {
        std::mutex lock;
        std::map<std::string, runtime::Notifier> runs;
    };
    std::shared_ptr<Table> table_;
};

class RunGuard {
public:
    // Registers a fresh notifier under the id, replacing an entry already there.
    RunGuard(const AiRuns& runs, std::string run_id, asio::any_io_executor executor);
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    // Removes the entry only while it is still this run's own: a newer run under the
    // same id stays reachable by a stop.
    ~RunGuard();

    const runtime::Notifier& stopped() const { return notifier_; }

private:
    std::shared_ptr<AiRuns::Table> table_;
    std::string run_id_;
    runtime::Notifier notifier_;
};

}  // namespace quill::tollan::run
