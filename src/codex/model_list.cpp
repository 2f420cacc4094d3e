/*
 * Runs `codex debug models` as a child process, collects its lines until the output ends or the
 * time is up, and parses them as one text. Each failure gives the same empty list, so a caller
 * cannot tell it from a catalogue without models.
 */
#include "model_list.h"

#include <asio/this_coro.hpp>

#include "src/data_root.h"
#include "src/runners/tool_access.h"
#include "tollan/run/line_child.h"

namespace quill::codex {

asio::awaitable<std::vector<CodexModel>> list_models(const std::filesystem::path& program,
                                                     std::chrono::steady_clock::duration limit) {
    using tollan::run::LineChild;
    auto strand = co_await asio::this_coro::executor;
    // In the data root, never in the folder the application was started from.
    const auto root = app::project_root();
    if (!root) co_return std::vector<CodexModel>{};
    const auto command = runners::tool_command("codex", program, {"debug", "models"}, *root);
    auto started = LineChild::start(strand, command);
    if (!started) co_return std::vector<CodexModel>{};
    auto run = *started;
    run->close_input();
    run->collect_errors();
    // One deadline for the whole output, not a fresh one for each line.
    const auto deadline = runtime::Clock::now() + limit;
    std::string catalogue;
    bool complete = false;
    for (;;) {
        auto next = co_await run->next_line(deadline);
        if (next.how == LineChild::Read::line) {
            catalogue += next.line;
            catalogue += '\n';
            continue;
        }
        complete = next.how == LineChild::Read::ended;
        break;
    }
    // A catalogue cut short is never parsed, even if the tool had printed much of it.
    if (!complete) run->kill_tree();
    // Awaited after a kill too; these seconds come on top of the limit.
    const auto exit = co_await run->finish(std::chrono::seconds(5));
    if (!complete || !tollan::run::exited_with_zero(exit.status)) co_return std::vector<CodexModel>{};
    co_return tollan::parse_models(catalogue);
}

}  // namespace quill::codex
