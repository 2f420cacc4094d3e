/*
 * Asks a Codex app server for the account's usage limits and reads its reply. read_limits runs
 * ask_limits on a strand of its own; that finds the tool, starts the server, writes all requests
 * at once and reads lines until the reply with id 2, which parse_limits turns into windows, a flag
 * and a plan. Failures of the tool manager, the folder, the start or the write come back as
 * errors, while a missing tool or reply gives an empty value.
 */
#include "codex_limits.h"

#include <limits>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/fs/system_error.h"
#include "platform/text/outside_json.h"
#include "tollan/core/launch.h"
#include "tollan/core/text.h"
#include "tollan/run/cells.h"
#include "tollan/run/codex_app.h"
#include "tollan/run/json_fields.h"
#include "tollan/run/line_child.h"

namespace quill::tollan::run::codex_cli {

using nlohmann::json;
namespace stdfs = std::filesystem;
using runtime::Clock;

namespace {

using json_fields::member;
using json_fields::text_at;

// Accepts integers only, so 300 passes and 300.0 does not. An unsigned value above the signed
// 64-bit maximum is refused, since the conversion would change it.
std::optional<std::int64_t> whole_number(const json* value) {
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

asio::awaitable<std::expected<std::optional<CodexLimits>, AiError>> ask_limits(runtime::Runtime& runtime,
                                                                               stdfs::path workdir,
                                                                               std::chrono::milliseconds limit) {
    auto strand = co_await asio::this_coro::executor;
    auto manager = cell::get();
    if (!manager) co_return std::unexpected(manager.error());
    auto found = co_await manager->find_async(runtime, Tool::codex);
    if (!found) co_return std::optional<CodexLimits>{};

    std::error_code made;
    stdfs::create_directories(workdir, made);
    if (made)
        co_return std::unexpected(AiError::with_detail(AiCode::workdir_failed, fs::system_error_text(made.value())));

    runtime::Command command = async_command(Tool::codex, found->path);
    command.working_dir = workdir;
    command.args = {"app-server"};
    auto started = LineChild::start(strand, command);
    if (!started) co_return std::unexpected(AiError::with_detail(AiCode::codex_start_failed, started.error()));
    auto child = *started;
    child->discard_errors();

    // One absolute deadline covers the write and all reads together, so a server that keeps
    // sending other lines cannot extend the wait.
    const auto deadline = Clock::now() + limit;
    // Three messages, one per line: the `initialize` request with id 1, the `initialized`
    // notification and the limits request with id 2. They go out together, without waiting for the
    // first reply.
    const std::string opening =
        codex_app::request(1, "initialize", codex_app::initialize_params()) + "\n" + codex_app::notify("initialized") +
        "\n" + codex_app::compact(json{{"id", 2}, {"jsonrpc", "2.0"}, {"method", "account/rateLimits/read"}}) + "\n";
    auto written = co_await child->write(opening, deadline);
    if (!written) {
        child->kill_tree();
        co_await child->finish();
        co_return std::unexpected(AiError::unexpected(written.error()));
    }

    std::optional<CodexLimits> limits;
    for (;;) {
        auto next = co_await child->next_line(deadline);
        // The end of the output and a passed deadline both leave `limits` empty, which the caller
        // sees as no answer and not as an error.
        if (next.how != LineChild::Read::line) break;
        const json line = text::outside_json_or_discarded(trim(next.line));
        const json* id = member(line, "id");
        // Skips the reply to `initialize`, which has id 1, and notifications, which have no id.
        if (!id || !id->is_number_integer() || id->get<std::int64_t>() != 2) continue;
        if (const json* result = member(line, "result")) limits = parse_limits(*result);
        // The reply with id 2 ends the loop even without a `result`, so an error reply does not
        // hold the caller until the deadline.
        break;
    }
    // The server is needed for one answer only, so it is killed however the loop ended, and finish
    // is awaited before returning.
    child->kill_tree();
    co_await child->finish();
    co_return limits;
}

}  // namespace

void to_json(json& out, const CodexWindow& window) {
    out = json{{"resetsAt", window.resets_at ? json(*window.resets_at) : json(nullptr)},
               {"usedPercent", window.used_percent},
               {"windowMins", window.window_mins}};
}

void to_json(json& out, const CodexLimits& limits) {
    out = json{{"plan", limits.plan ? json(*limits.plan) : json(nullptr)},
               {"reached", limits.reached},
               {"windows", limits.windows}};
}

asio::awaitable<std::expected<std::optional<CodexLimits>, AiError>> read_limits(runtime::Runtime& runtime,
                                                                                stdfs::path workdir,
                                                                                std::chrono::milliseconds limit) {
    auto strand = asio::make_strand(runtime.executor());
    co_return co_await asio::co_spawn(strand, ask_limits(runtime, std::move(workdir), limit), asio::use_awaitable);
}

// Only a missing `rateLimits` gives no value; a reply with no usable window still yields limits
// with an empty list.
std::optional<CodexLimits> parse_limits(const json& result) {
    const json* rate_limits = member(result, "rateLimits");
    if (!rate_limits) return std::nullopt;
    CodexLimits limits;
    for (const char* key : {"primary", "secondary"}) {
        const json* entry = member(*rate_limits, key);
        if (!entry) continue;
        const json* used = member(*entry, "usedPercent");
        const auto window = whole_number(member(*entry, "windowDurationMins"));
        // A window needs both its percentage and its length. An entry with usedPercent 42.5 and
        // windowDurationMins 300 becomes {42.5, 300}, with or without a reset time; one lacking
        // the length is dropped.
        if (!used || !used->is_number() || !window) continue;
        limits.windows.push_back(CodexWindow{used->get<double>(), *window, whole_number(member(*entry, "resetsAt"))});
    }
    const json* allowed = member(result, "ordinaryUsageAllowed");
    const json* reached = member(*rate_limits, "rateLimitReachedType");
    // The flag comes from the server's own verdict and not from the percentages: ordinary use
    // explicitly disallowed, or a limit type that is not null.
    limits.reached = (allowed && allowed->is_boolean() && !allowed->get<bool>()) || (reached && !reached->is_null());
    limits.plan = text_at(*rate_limits, "planType");
    if (!limits.plan) limits.plan = text_at(result, "planType");
    return limits;
}

}  // namespace quill::tollan::run::codex_cli
