#include "tollan/run/runs.h"

#include <gtest/gtest.h>

#include <optional>

#include <asio/io_context.hpp>

#include "tollan/core/tollan.h"
#include "tollan/run/cells.h"

namespace quill::tollan::run {
namespace {

TEST(RunTable, StopReachesTheNewestRunUnderAnId) {
    asio::io_context io;
    AiRuns runs;
    std::optional<RunGuard> first(std::in_place, runs, "run-1", io.get_executor());
    RunGuard second(runs, "run-1", io.get_executor());

    runs.cancel("run-1");
    EXPECT_TRUE(second.stopped().notified());
    EXPECT_FALSE(first->stopped().notified());

    // The older run ending must not take the newer one's entry with it.
    first.reset();
    RunGuard other(runs, "run-2", io.get_executor());
    runs.cancel("run-2");
    EXPECT_TRUE(other.stopped().notified());

    runs.cancel("unknown");
}

TEST(RunTable, AStopAfterTheRunEndedDoesNothing) {
    asio::io_context io;
    AiRuns runs;
    std::optional<runtime::Notifier> kept;
    {
        RunGuard guard(runs, "run-3", io.get_executor());
        kept = guard.stopped();
    }
    runs.cancel("run-3");
    EXPECT_FALSE(kept->notified());
}

// The cells are process-wide and set once, so one test walks their whole life.
TEST(RunnerCells, FirstRegistrationAndFirstNameWin) {
    EXPECT_EQ(cell::client_name(), "tollan-run");

    const Tollan host(Config::make("/tmp/tollan-cells-host", "host"));
    cell::set(host);
    cell::set(Tollan(Config::make("/tmp/tollan-cells-second", "second")));
    EXPECT_EQ(cell::get().config().store_dir, "/tmp/tollan-cells-host");

    // The registered manager is the host's own: a guard taken through the cell is seen by the host.
    {
        auto guard = cell::begin(Tool::codex);
        EXPECT_FALSE(host.idle(Tool::codex));
    }
    EXPECT_TRUE(host.idle(Tool::codex));

    cell::set_client_name("Quillmere Vale");
    cell::set_client_name("later");
    EXPECT_EQ(cell::client_name(), "Quillmere Vale");
}

}  // namespace
}  // namespace quill::tollan::run
