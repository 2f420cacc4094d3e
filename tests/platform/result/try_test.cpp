#include "platform/result/try.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quill {
namespace {

using Text = std::expected<std::string, std::string>;

std::expected<std::unique_ptr<int>, std::string> boxed(int value, int* calls) {
    ++*calls;
    if (value < 0) return std::unexpected("negative " + std::to_string(value));
    return std::make_unique<int>(value);
}

std::expected<void, std::string> checked(bool ok) {
    if (!ok) return std::unexpected(std::string("check failed"));
    return {};
}

// A value of another type than the callee's, the same error type.
Text describe(int value, bool ok, int* calls) {
    QUILL_TRY(checked(ok));
    const std::unique_ptr<int> box = QUILL_TRY(boxed(value, calls));
    return "boxed " + std::to_string(*box);
}

TEST(Try, UnwrapsValuesAndForwardsTheFirstErrorUnchanged) {
    int calls = 0;
    EXPECT_EQ(describe(4, true, &calls), Text("boxed 4"));
    EXPECT_EQ(calls, 1);  // evaluated once
    EXPECT_EQ(describe(-2, true, &calls), Text(std::unexpected("negative -2")));
    EXPECT_EQ(describe(4, false, &calls), Text(std::unexpected("check failed")));
    EXPECT_EQ(calls, 2);  // nothing after the first error runs
}

}  // namespace
}  // namespace quill
