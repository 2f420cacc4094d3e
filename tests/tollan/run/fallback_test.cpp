#include <gtest/gtest.h>

#include <filesystem>

#include "tollan/run/cells.h"

namespace quill::tollan::run {
namespace {

TEST(RunnerCells, AJobBeforeTheHostMakesTheFallbackAndKeepsIt) {
    const auto fallback = cell::get();
    EXPECT_EQ(fallback.config().store_dir, std::filesystem::temp_directory_path() / "tollan-run-no-app-cli");
    EXPECT_EQ(fallback.config().user_agent, "tollan-run");

    cell::set(Tollan(Config::make("/tmp/tollan-cells-late-host", "host")));
    EXPECT_EQ(cell::get().config().store_dir, fallback.config().store_dir);
}

}  // namespace
}  // namespace quill::tollan::run
