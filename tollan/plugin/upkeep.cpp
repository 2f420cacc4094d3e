/*
 * Runs the background upkeep: each pass lists the missing tools, announces them, lets the manager
 * do its maintenance and reports the outcome to the page and the log. Exceptions from either step
 * become log lines, so a failed pass doesn't end the loop.
 */
#include "upkeep.h"

#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

#include "platform/clock/time_text.h"
#include "platform/runtime/timer.h"

namespace quill::tollan::plugin {

namespace fs = std::filesystem;
using Json = nlohmann::json;

UpkeepLog::UpkeepLog(fs::path file, std::uintmax_t bound) : file_(std::move(file)), bound_(bound) {}

void UpkeepLog::write(const std::string& line) {
    const std::string stamped =
        clock::iso_no_millis(std::chrono::system_clock::now()).value_or("1970-01-01T00:00:00Z") + " " + line;
    // Covers the size check, the move and the append, so two writers can't both rotate the file.
    std::lock_guard held(lock_);
    std::cerr << "tollan: " << stamped << '\n';
    std::error_code error;
    // On a missing file `file_size` gives the largest value, which passes the comparison; `!error`
    // keeps that from causing a move. The check precedes the append, so a file one byte short of
    // the bound still takes a whole line.
    if (fs::file_size(file_, error) >= bound_ && !error) {
        fs::path older = file_;
        older += ".1";
        fs::rename(file_, older, error);
    }
    fs::create_directories(file_.parent_path(), error);
    std::ofstream out(file_, std::ios::app);
    out << stamped << '\n';
}

namespace {

std::string failure_line(const Error& failure) {
    std::string line = "upkeep failed";
    if (failure.tool) line += " for " + std::string(tool_name(*failure.tool));
    line += ": " + std::string(error_code_name(failure.code));
    if (!failure.detail.empty()) line += ": " + failure.detail;
    return line;
}

}  // namespace

asio::awaitable<bool> upkeep_pass(const Tollan& tollan, runtime::Runtime& runtime, const Emit& emit, UpkeepLog& log) {
    std::vector<Tool> missing;
    // Named, not a temporary: g++ 12 destroys a capturing lambda inside a co_await twice.
    auto list_missing = [tollan] { return tollan.missing(); };
    try {
        missing = co_await runtime.run_blocking(std::move(list_missing));
    } catch (const std::exception& failure) {
        log.write(failure_line(Error::unexpected(failure.what())));
    }
    // If listing threw, `missing` is empty: nothing is announced, but maintenance still runs.
    if (!missing.empty()) emit(installing_event, nlohmann::ordered_json(missing));

    Maintained report;
    try {
        report = co_await tollan.maintain_async(runtime);
    } catch (const std::exception& failure) {
        report.failed.push_back(Error::unexpected(failure.what()));
    }
    for (const auto& failure : report.failed) log.write(failure_line(failure));

    // A tool missing at the start is enough to send the event, even when nothing was updated, so
    // an announced installation always gets a closing report with its failures.
    if (missing.empty() && report.updated.empty()) co_return false;
    emit(updated_event, nlohmann::ordered_json(report));
    co_return true;
}

// Takes the manager and `emit` by value because the coroutine outlives the setup that spawns it.
asio::awaitable<void> upkeep_loop(Tollan tollan, runtime::Runtime& runtime, Emit emit,
                                  std::chrono::milliseconds interval) {
    UpkeepLog log(tollan.config().store_dir / "tollan.log");
    for (;;) {
        co_await upkeep_pass(tollan, runtime, emit, log);
        co_await runtime::sleep_for(interval);
    }
}

}  // namespace quill::tollan::plugin
