// The pool commands as the page reaches them: through the command table, with the pool as
// JSON text both ways and the error text as the rejection.

#include <gtest/gtest.h>

#include "../files/temp_data_root.h"
#include "src/commands.h"
#include "tests/command_answer.h"

namespace quill::app {
namespace {

using shell::Json;
using testing::Answer;
using testing::TempDataRoot;

class PoolCommandRows : public ::testing::Test {
protected:
    Answer call(const std::string& name, Json args) { return testing::call_command(handler_, name, std::move(args)); }

    TempDataRoot data_root_;
    runtime::Runtime runtime_{1, 1};
    shell::CommandHandler handler_ = command_handler(runtime_);
};

TEST_F(PoolCommandRows, SaveAndLoadAPoolAsJsonText) {
    const std::string pool =
        R"({"examId":"toeic-lr","part":7,"questions":[{"answer":"B","choices":[{"key":"A","text":"x"},)"
        R"({"key":"B","text":"y"}],"id":"q1","part":7,"stem":"Why?"}],"usedIds":["q1"]})";
    const Answer saved = call("quill_pool_save", {{"poolJson", pool}});
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(saved.value, nullptr);
    EXPECT_EQ(call("quill_pool_load", {{"examId", "toeic-lr"}, {"part", 7}}).value, pool);

    const Answer refused = call("quill_pool_save", {{"poolJson", R"({"examId":"toeic-lr","part":"7"})"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "part 欠落");
    EXPECT_FALSE(call("quill_pool_load", {{"examId", "toeic-lr"}, {"part", 7.5}}).ok);
}

}  // namespace
}  // namespace quill::app
