#pragma once
// The background upkeep: at once and then again an interval after each pass ends, the
// missing tools are announced and installed, installed tools are checked once a day and
// old versions pruned. The page hears of a pass only when it installed or updated
// something; every failure is written to the upkeep log whether or not the page hears.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "tollan/core/tollan.h"

namespace quill::tollan::plugin {

inline constexpr const char* installing_event = "tollan://installing";
inline constexpr const char* updated_event = "tollan://updated";
// {tool, received, total}: a package download of any install, from the page's buttons or
// the upkeep; total is null when the server announced no length.
inline constexpr const char* install_progress_event = "tollan://install-progress";

// Payloads keep their records' field order on the way to the page.
using Emit = std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

// tollan.log in the tool store, on standard error too. When the file passes its bound it
// is moved to tollan.log.1 (replacing the older one), so at most twice the bound is kept.
class UpkeepLog {
public:
    explicit UpkeepLog(std::filesystem::path file, std::uintmax_t bound = 256 * 1024);

    void write(const std::string& line);
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::uintmax_t bound_;
    std::mutex lock_;
};

// One pass; answers whether it sent tollan://updated.
asio::awaitable<bool> upkeep_pass(const Tollan& tollan, runtime::Runtime& runtime, const Emit& emit, UpkeepLog& log);

// Runs passes until the runtime stops.
asio::awaitable<void> upkeep_loop(Tollan tollan, runtime::Runtime& runtime, Emit emit,
                                  std::chrono::milliseconds interval);

}  // namespace quill::tollan::plugin
