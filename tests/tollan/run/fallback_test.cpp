#include <gtest/gtest.h>

#include "tollan/run/cells.h"

namespace quill::tollan::run {
namespace {

// Runs in a process of its own: the cell is set once for the life of the process.
TEST(RunnerCells, WithoutTheHostsManagerAJobFindsNoToolStore) {
    const auto none = cell::get();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code(), AiCode::unexpected);
    EXPECT_FALSE(cell::begin(Tool::claude));

    // Asking made nothing: the host's manager registered later is the one used.
    cell::set(Tollan(Config::make("/tmp/tollan-cells-late-host", "host")));
    ASSERT_TRUE(cell::get());
    EXPECT_EQ(cell::get()->config().store_dir, "/tmp/tollan-cells-late-host");
}

}  // namespace
}  // namespace quill::tollan::run
