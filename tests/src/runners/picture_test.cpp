// Picture runs against the fake `codex`: the picture taken from the Codex home and
// stored at the page's path (a compact JPEG when asked for one), the labels on the way,
// the cancel before and during a run and between two runs of one id, the time limit,
// and the failure classes when no picture comes.

#include "src/codex/picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/codex/photo_jpeg.h"
#include "tests/src/runners/runner_fixture.h"

namespace quill::codex {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ScopedEnv;

// Draws pictures through generate_image against a fake tool and checks the stored file, the labels
// shown on the way, cancelling and the failure texts. draw() waits for the result, while
// draw_later() hands back a future so that a test can act during the run. Such a test first waits
// for a sign on disk, the record file or the helper's process id, and cancels by run id only then.
// It must also take the future's result before it ends, because the run's channel points into the
// fixture's progress log.
class PictureTest : public testing::RunnerTest {
protected:
    std::expected<GenerateResult, std::string> draw(PictureRequest request, PictureLimits limits = {}) {
        return run(generate_image(std::move(request), progress_.channel(), limits));
    }
    std::future<std::expected<GenerateResult, std::string>> draw_later(PictureRequest request,
                                                                       PictureLimits limits = {}) {
        return start(generate_image(std::move(request), progress_.channel(), limits));
    }
    std::size_t exec_calls() {
        // No record file means that the tool has not been started at all yet. This is polled while
        // a run is under way, so the missing file has to count as zero.
        if (!std::filesystem::exists(record_file_)) return 0;
        std::size_t count = 0;
        // The question for the model list is recorded too, so counting all the records would give
        // one too many.
        for (const auto& call : record(record_file_)) count += call["argv"][0] == "exec" ? 1 : 0;
        return count;
    }
    testing::ProgressLog progress_;
    ScopedEnv home_{"CODEX_HOME", (root_.root() / "codex-home").string()};
    ScopedEnv record_{"FAKE_CODEX_RECORD", record_file_.string()};
};

TEST_F(PictureTest, APictureSavedByTheToolIsStoredAtThePagePathWithItsSizeAndThread) {
    ScopedEnv thread("FAKE_CODEX_THREAD", "0199-pic");
    auto result = draw({.prompt = "A desk with a laptop", .save_path = ".quill/images/desk.png"});

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->save_path, ".quill/images/desk.png");
    EXPECT_EQ(result->width, 64u);
    EXPECT_EQ(result->height, 48u);
    EXPECT_EQ(result->thread_id, "0199-pic");
    const auto stored = testing::TempDataRoot::read(root_.root() / ".quill/images/desk.png");
    const auto saved_folder = root_.root() / "codex-home/generated_images/0199-pic";
    // Takes the first file in the thread's folder, as its name is not known to the test. The
    // comparison then shows that a PNG target receives the tool's bytes unchanged.
    const auto saved = testing::TempDataRoot::read(std::filesystem::directory_iterator(saved_folder)->path());
    EXPECT_EQ(stored, saved);
    // The labels are compared as a full sequence, so a repeated one, such as the first two, is
    // part of the expectation.
    EXPECT_THAT(progress_.messages(), ElementsAre("準備中", "準備中", "生成中", "考えています", "画像を作っています",
                                                  "考えています", "仕上げ中"));
    const auto calls = record(record_file_);
    ASSERT_EQ(calls.size(), 2u);
    // Unlike a chat turn, this run may write to its workspace, and its list has neither the
    // lock-down settings nor a closing "-". The prompt still arrives on standard input.
    EXPECT_EQ(calls[1]["argv"], nlohmann::json({"exec", "--json", "--sandbox", "workspace-write",
                                                "--skip-git-repo-check", "-m", "gpt-5.2-codex"}));
    // The run works in a folder of its own and not in the data root, which keeps its write access
    // away from the rest of the data.
    EXPECT_EQ(calls[1]["cwd"], (root_.root() / ".quill/codex-work").string());
    EXPECT_EQ(calls[1]["stdin"], "A desk with a laptop");
    EXPECT_EQ(runs_in_progress_, 0);
}

TEST_F(PictureTest, AJpegTargetGetsACompactPhotoAndAPictureFromTheLogIsFoundToo) {
    ScopedEnv wide("FAKE_CODEX_IMAGE_WIDTH", "1600");
    ScopedEnv tall("FAKE_CODEX_IMAGE_HEIGHT", "1000");
    ScopedEnv in_log("FAKE_CODEX_IMAGE", "log");
    auto result = draw({.prompt = "station", .save_path = ".quill/images/station.JPG"});

    ASSERT_TRUE(result) << result.error();
    // The picture is scaled down in proportion: 1600 to 840 is a factor of 0.525, and 1000 times
    // 0.525 gives 525.
    EXPECT_EQ(result->width, 840u);
    EXPECT_EQ(result->height, 525u);
    const auto stored = testing::TempDataRoot::read(root_.root() / ".quill/images/station.JPG");
    ASSERT_GE(stored.size(), 3u);
    // These three bytes open a JPEG file, so the picture was really converted and not just stored
    // under a .JPG name. The capitals in the target's ending make no difference.
    EXPECT_EQ(stored.substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(PictureTest, TheTargetMustBeAPageFileInsideTheApplicationsFolder) {
    for (const auto& [path, error] : std::vector<std::pair<std::string, std::string>>{
             {"codex/bin/codex", "path outside .quill rejected: codex/bin/codex"},
             {"../x.png", "path traversal rejected: ../x.png"},
             {"/tmp/x.png", "absolute path rejected: /tmp/x.png"}}) {
        auto result = draw({.prompt = "x", .save_path = path});
        ASSERT_FALSE(result) << path;
        EXPECT_THAT(result.error(), HasSubstr(error)) << path;
    }
    // Each target is refused before a drawing run is started, so no picture is made that could not
    // be stored.
    EXPECT_EQ(exec_calls(), 0u);
}

TEST_F(PictureTest, ACancelBeforeTheToolStartsIsKeptAndNothingIsStarted) {
    ScopedEnv slow_models("FAKE_CODEX_MODELS", "hang");
    // The model list hangs, which holds the run in the stage before exec. The 3 second limit ends
    // that stage, so the test does not hang with it.
    auto pending = draw_later({.prompt = "x", .save_path = ".quill/images/a.png", .run_id = "run-1"}, {.models = 3s});
    // The record file shows that the question for the model list is under way. Cancelling before
    // the run is known could miss it.
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(record_file_); }));
    ASSERT_TRUE(codex_cancel("run-1"));
    auto result = pending.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "codex:cancelled: 中断しました");
    EXPECT_EQ(exec_calls(), 0u);
}

TEST_F(PictureTest, ACancelDuringTheRunStopsTheWholeProcessGroup) {
    ScopedEnv mode("FAKE_CODEX_MODE", "hang");
    ScopedEnv child("FAKE_CODEX_CHILD_PID_FILE", child_pid_file_.string());
    auto pending = draw_later({.prompt = "x", .save_path = ".quill/images/a.png", .run_id = "run-2"});
    // Waits for the helper and not just for the tool, since the last check needs a process that
    // has really been started.
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(child_pid_file_); }));
    // An id that belongs to no run must do no harm, and the run named next must still be found.
    codex_cancel("unknown-run");
    codex_cancel("run-2");
    auto result = pending.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "codex:cancelled: 中断しました");
    EXPECT_TRUE(testing::process_ends(testing::read_pid(child_pid_file_)));
}

// An id held by a running run is not handed to a second one: the first could no longer be
// cancelled.
TEST_F(PictureTest, ASecondRunWithTheIdOfARunningOneIsRefusedAndTheFirstStaysCancellable) {
    ScopedEnv mode("FAKE_CODEX_MODE", "hang");
    auto first = draw_later({.prompt = "x", .save_path = ".quill/images/a.png", .run_id = "same"});
    // The first run has to hold the id before the second asks for it, otherwise either of them
    // could be the one refused.
    ASSERT_TRUE(testing::eventually([&] { return exec_calls() == 1; }));
    auto second = draw_later({.prompt = "y", .save_path = ".quill/images/b.png", .run_id = "same"}).get();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "codex:busy: 実行 ID same の画像生成はすでに動いています");
    EXPECT_EQ(exec_calls(), 1u);

    // Had the refused run taken over or removed the entry for this id, the cancel would no longer
    // reach the first run and the wait below would not end.
    codex_cancel("same");
    auto first_result = first.get();
    ASSERT_FALSE(first_result);
    EXPECT_EQ(first_result.error(), "codex:cancelled: 中断しました");
}

TEST_F(PictureTest, WithoutAPictureTheFailureIsClassified) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    // The cases also fix which cause wins. With 100 percent of the primary window used, the answer
    // is the usage limit and not the general "no image". A refusal in the agent's reply counts as
    // safety, and an error naming the image tool's host as a setup problem.
    const std::vector<Case> cases = {
        {{{"FAKE_CODEX_IMAGE", "none"}, {"FAKE_CODEX_REPLY", "I can't help with that request."}},
         "codex:safety: 安全上の理由で作られませんでした (I can't help with that request.)"},
        {{{"FAKE_CODEX_IMAGE", "none"}, {"FAKE_CODEX_PRIMARY_PERCENT", "100"}},
         "codex:rate_limit: ChatGPT プランの利用枠を使い切りました"},
        {{{"FAKE_CODEX_IMAGE", "none"}, {"FAKE_CODEX_THREAD", "0199-t"}},
         "codex:no_image: 画像が作られませんでした (Here is your picture.)"},
        // The tool's notice that it reads the prompt from standard input comes first on its
        // standard error, and its colour codes come along: neither is the detail.
        {{{"FAKE_CODEX_MODE", "stderr-only"}, {"FAKE_CODEX_STDERR", "\x1B[31mError: please log in\x1B[0m\n"}},
         "codex:auth: ChatGPT にサインインしていません (Error: please log in)"},
        // A run that failed on the network before the agent said anything.
        {{{"FAKE_CODEX_MODE", "fail"}},
         "codex:no_image: 画像が作られませんでした (stream disconnected before completion)"},
        {{{"FAKE_CODEX_MODE", "fail"}, {"FAKE_CODEX_ERROR", "image tool failed to start: codex-code-mode-host"}},
         "codex:setup: 画像ツールを起動できませんでした (image tool failed to start: codex-code-mode-host)"},
    };
    for (const auto& c : cases) {
        // The variables live until the end of this pass of the loop, so one case's settings do not
        // leak into the next. They are held by pointer because the vector may move its elements as
        // it grows.
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
        auto result = draw({.prompt = "x", .save_path = ".quill/images/none.png"});
        ASSERT_FALSE(result) << c.expected;
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST(PhotoJpeg, APictureThatIsNoPictureIsRefused) {
    auto result = compress_photo_jpeg(Bytes{'n', 'o', 't'});
    ASSERT_FALSE(result);
    // The decoder's own reason follows the colon and is left out of the comparison.
    EXPECT_THAT(result.error(), HasSubstr("画像を読めませんでした: "));
}

}  // namespace
}  // namespace quill::codex
