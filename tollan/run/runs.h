#pragma once
// The table of running jobs: run id → the notifier that stops it. A job holds a
// RunGuard while it runs; the stop job wakes it through the table. An id names one
// running job at a time, so two jobs can never stop or unregister each other.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <asio/any_io_executor.hpp>

#include "platform/runtime/notifier.h"
#include "tollan/run/error.h"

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
    // Registers a fresh notifier under the id. An id that a running job holds already is
    // refused with run_id_invalid. A run without an id is never refused and never
    // entered: any number of them may run, and no stop can single one out.
    static std::expected<std::unique_ptr<RunGuard>, AiError> enter(const AiRuns& runs, std::string run_id,
                                                                   asio::any_io_executor executor);
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    // Removes the entry only while it is still this run's own.
    ~RunGuard();

    const runtime::Notifier& stopped() const { return notifier_; }

private:
    RunGuard(std::shared_ptr<AiRuns::Table> table, std::string run_id, asio::any_io_executor executor);
    std::shared_ptr<AiRuns::Table> table_;
    std::string run_id_;
    runtime::Notifier notifier_;
};

}  // namespace quill::tollan::run
