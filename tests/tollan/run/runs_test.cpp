#include "tollan/run/runs.h"

#include <gtest/gtest.h>

#include <optional>

#include <asio/io_context.hpp>

#include "tollan/core/tollan.h"
#include "tollan/run/cells.h"

namespace quill::tollan::run {
namespace {

TEST(RunTable, AnIdNamesOneRunningJobAndRunsWithoutOneNeverCollide) {
    asio::io_context io;
    AiRuns runs;
    auto first = RunGuard::enter(runs, "run-1", io.get_executor());
    ASSERT_TRUE(first);
    auto second = RunGuard::enter(runs, "run-1", io.get_executor());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), AiError::of(AiCode::run_id_invalid));

    // The refused run left the first one's entry in place.
    runs.cancel("run-1");
    EXPECT_TRUE((*first)->stopped().notified());

    // Once the first has ended the id is free again.
    first->reset();
    auto again = RunGuard::enter(runs, "run-1", io.get_executor());
    ASSERT_TRUE(again);
    EXPECT_FALSE((*again)->stopped().notified());

    auto quiet_a = RunGuard::enter(runs, "", io.get_executor());
    auto quiet_b = RunGuard::enter(runs, "", io.get_executor());
    ASSERT_TRUE(quiet_a && quiet_b);
    runs.cancel("");
    EXPECT_FALSE((*quiet_a)->stopped().notified());
    EXPECT_FALSE((*quiet_b)->stopped().notified());
    EXPECT_FALSE((*again)->stopped().notified());

    runs.cancel("unknown");
}

TEST(RunTable, AStopAfterTheRunEndedDoesNothing) {
    asio::io_context io;
    AiRuns runs;
    std::optional<runtime::Notifier> kept;
    {
        auto guard = RunGuard::enter(runs, "run-3", io.get_executor());
        ASSERT_TRUE(guard);
        kept = (*guard)->stopped();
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
    EXPECT_EQ(cell::get()->config().store_dir, "/tmp/tollan-cells-host");

    // The registered manager is the host's own: a guard taken through the cell is seen by the host.
    {
        auto guard = cell::begin(Tool::codex);
        ASSERT_TRUE(guard);
        EXPECT_FALSE(host.idle(Tool::codex));
    }
    EXPECT_TRUE(host.idle(Tool::codex));

    cell::set_client_name("Quillmere Vale");
    cell::set_client_name("later");
    EXPECT_EQ(cell::client_name(), "Quillmere Vale");
}

}  // namespace
}  // namespace quill::tollan::run
