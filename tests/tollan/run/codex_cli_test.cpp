// The Codex picture, status and limits jobs: the image store and its names, the readers
// of the tool's answers, and whole jobs against the fake `codex`.

#include "tollan/run/codex_limits.h"
#include "tollan/run/codex_picture.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/tollan/run/tool_fixture.h"

namespace quill::tollan::run::codex_cli {
namespace {

using namespace std::chrono_literals;

using nlohmann::json;
using testing::ends_soon;
using testing::FakeCodex;
using testing::read_pid;
using testing::ScopedEnv;
using testing::TempFolder;
namespace fs = std::filesystem;

// Taking int lets character literals and values above 0x7F stand in one list without narrowing
// errors. The cast keeps the low eight bits.
Bytes bytes_of(std::initializer_list<int> values) {
    Bytes bytes;
    for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

// Builds the start of a PNG: the signature, then a header chunk of declared length 13, made of 4
// bytes of width, 4 of height and 5 more. There is no checksum or pixel data, so the 29 bytes
// serve for reading the size and for hashing, not for decoding.
Bytes png(std::uint32_t width, std::uint32_t height) {
    Bytes bytes = bytes_of({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    for (std::uint32_t value : {width, height}) {
        // PNG numbers are big-endian, so the highest byte goes first: 1024 becomes 0, 0, 4, 0.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    bytes.insert(bytes.end(), {8, 2, 0, 0, 0});
    return bytes;
}

// In the JPEG case the reader has to step over a segment to find the size. The segment length of 4
// counts its own two bytes, so the next marker is at offset 4 + 4 = 8. Behind it, 0x01E0 is the
// height 480 and 0x0280 the width 640; height comes first in a JPEG and second in the result.
TEST(CodexPictureFiles, SizeAndKindFromTheBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        ImageInfo expected;
    };
    // A JPEG with an APP0 segment before its frame header (SOF0: height 480, width 640).
    const Bytes jpeg = bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0,
                                 0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x03, 0x00, 0x00});
    // The kind is settled separately from the size: a JPEG with no readable frame header is still
    // "jpg", with 0 by 0. Bytes of no known kind, even a single one, fall back to "png" with no
    // size. A RIFF file counts as WebP only when "WEBP" follows at offset 8.
    const Case cases[] = {
        {"png", png(1024, 768), {"png", 1024, 768}},
        {"jpeg", jpeg, {"jpg", 640, 480}},
        {"jpeg without a frame header", bytes_of({0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), {"jpg", 0, 0}},
        {"short jpeg", bytes_of({0xFF, 0xD8, 0xFF}), {"jpg", 0, 0}},
        {"webp", bytes_of({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V'}), {"webp", 0, 0}},
        {"riff of another kind", bytes_of({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 'L'}), {"png", 0, 0}},
        {"one byte", bytes_of({0x89}), {"png", 0, 0}},
        {"anything else", bytes_of({'G', 'I', 'F', '8', '9', 'a'}), {"png", 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(image_info(c.bytes), c.expected) << c.what;
}

TEST(CodexPictureFiles, StoredOnceUnderTheHashOfTheBytes) {
    TempFolder folder;
    const fs::path images = folder / "images";
    const Bytes picture = png(2, 3);
    auto first = store_image(images, picture, "codex-cli 0.46.0");
    ASSERT_TRUE(first);
    // The name is 64 lower-case hex digits, that is 32 bytes of hash, and it doubles as the file
    // name without its ending.
    EXPECT_EQ(first->image.size(), 64u);
    EXPECT_EQ(first->image.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(*first, (GenerateResult{first->image, 2, 3, "codex-cli 0.46.0"}));
    const fs::path file = images / (first->image + ".png");
    // The write time is kept so that the second store can be shown to leave the existing file
    // alone, not just to write the same bytes again.
    const auto written = fs::last_write_time(file);

    // Another tool version does not change the name, because the hash covers the picture alone.
    auto second = store_image(images, picture, "codex-cli 0.47.0");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->image, first->image);
    EXPECT_EQ(fs::last_write_time(file), written);
    // One entry in the folder also means that no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(images), fs::directory_iterator()), 1);

    // A reference in capitals is the same picture.
    std::string upper = first->image;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values.
    // The digits pass through unchanged.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(stored_path(images, upper), (StoredPicture{file, "image/png"}));
}

TEST(CodexPictureFiles, TwoRunsStoringTheSameBytesAtOnceBothSucceed) {
    TempFolder folder;
    const Bytes picture = png(640, 480);
    // Each round gets a folder that does not exist yet, so the four threads compete to create the
    // folder as well as the file. Twenty rounds give a rare clash more chances to show.
    for (int round = 0; round < 20; ++round) {
        const fs::path images = folder / ("images-" + std::to_string(round));
        // Declared after images, which the tasks use by reference. If an assertion returns early,
        // the futures are destroyed first, and those from std::async wait for their threads.
        std::vector<std::future<std::expected<GenerateResult, AiError>>> runs;
        for (int i = 0; i < 4; ++i) {
            // The launch policy forces real threads; by default std::async may put the work off
            // until get(), and the stores would then run one after another.
            runs.push_back(std::async(std::launch::async, [&] { return store_image(images, picture, "codex-cli"); }));
        }
        for (auto& run : runs) {
            auto stored = run.get();
            ASSERT_TRUE(stored) << stored.error().text();
        }
        // Nothing but the picture is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(images), fs::directory_iterator()), 1);
    }
}

TEST(CodexPictureFiles, StoreAndReferenceFailures) {
    TempFolder folder;
    // A plain file stands where the parent folder would have to be, so the folder cannot be
    // created whatever rights the test runs with.
    quill::testing::write_file(folder / "file", "x");
    EXPECT_EQ(store_image(folder / "file" / "images", png(1, 1), "m").error().code(), AiCode::image_folder_failed);

    // A well-formed name: with no such file it is reported as not found, a different code from the
    // malformed names below.
    const std::string absent(64, 'a');
    EXPECT_EQ(stored_path(folder.path(), absent).error(), AiError::of(AiCode::image_not_found));
    // The bad names each break one rule: one digit short, one too long, or a letter outside hex.
    // The "../" name has 3 + 61 = 64 characters, so its length is right and the check of the
    // characters has to catch it.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                   std::string("../") + std::string(61, 'a'), std::string()}) {
        EXPECT_EQ(stored_path(folder.path(), bad).error(), AiError::of(AiCode::image_ref_invalid)) << bad;
    }
    // Four bytes are too few to show a WebP, so the media type has to come from the file's ending.
    quill::testing::write_file(folder / (absent + ".webp"), "RIFF");
    EXPECT_EQ(stored_path(folder.path(), absent)->media_type, "image/webp");
    // One bad name fails the whole list, even behind a good one.
    EXPECT_EQ(reference_args(folder.path(), {absent, "nope"}).error(), AiError::of(AiCode::image_ref_invalid));
    EXPECT_EQ(*reference_args(folder.path(), {absent}),
              (std::vector<std::string>{"-i", (folder / (absent + ".webp")).string()}));
}

// A run id may have 1 to 64 letters, digits and hyphens. It is used unchanged as the name of a
// folder, so separators, dots and the empty string are refused rather than replaced.
TEST(CodexPictureFiles, RunFolderNames) {
    EXPECT_EQ(run_folder_name("A-9"), "A-9");
    EXPECT_EQ(run_folder_name(std::string(64, 'x')), std::string(64, 'x'));
    for (const std::string& bad :
         {std::string(), std::string(65, 'x'), std::string("a_1"), std::string("a/b"), std::string("..")}) {
        EXPECT_EQ(run_folder_name(bad).error(), AiError::of(AiCode::run_id_invalid)) << bad;
    }
}

TEST(CodexAnswers, VersionsAndSignIn) {
    using V = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    // The version is found after the program's name. A leading "v" and a suffix such as "-beta.4"
    // do not get in the way.
    EXPECT_EQ(parse_version("codex-cli 0.46.0"), V(0, 46, 0));
    EXPECT_EQ(parse_version("codex v1.2.3-beta.4"), V(1, 2, 3));
    // The reader is lenient about signs, repeated "v" and a hyphen before the last number.
    EXPECT_EQ(parse_version("vv+1.+2-3"), V(1, 2, 3));
    // Three numbers are required, and hyphens with no dot at all are not accepted. 4294967296 is
    // one more than 32 bits can hold, and gives no version instead of wrapping round to 0.
    for (const char* text : {"unknown", "codex-cli 0.46", "1.2.x", "1.2.4294967296", "", "codex 1-2-3"}) {
        EXPECT_EQ(parse_version(text), std::nullopt) << text;
    }
    // The sign-in line may follow warnings and be indented.
    EXPECT_TRUE(logged_in_with_chatgpt("WARNING: x\n  Logged in using ChatGPT\n"));
    EXPECT_FALSE(logged_in_with_chatgpt("Logged in using an API key - sk-***"));
    // Mentioning ChatGPT is not enough; the line has to say that the sign-in used it.
    EXPECT_FALSE(logged_in_with_chatgpt("Not logged in (ChatGPT)"));
}

TEST(CodexAnswers, UsageLimits) {
    // The second window has no reset time, which is written as null rather than left out. Its
    // whole number 40 comes out as 40.0 because percentages are held as floating point.
    const json answer = json::parse(R"({"rateLimits":{
        "primary":{"usedPercent":12.5,"windowDurationMins":300,"resetsAt":1767225600},
        "secondary":{"usedPercent":40,"windowDurationMins":10080},
        "planType":"plus","rateLimitReachedType":null}})");
    const auto limits = parse_limits(answer);
    ASSERT_TRUE(limits);
    EXPECT_EQ(
        json(*limits).dump(),
        R"({"plan":"plus","reached":false,"windows":[{"resetsAt":1767225600,"usedPercent":12.5,"windowMins":300},{"resetsAt":null,"usedPercent":40.0,"windowMins":10080}]})");

    // Without a rateLimits object there is no answer at all, even though a plan is named.
    EXPECT_EQ(parse_limits(json::parse(R"({"planType":"pro"})")), std::nullopt);
    // A window whose percentage is not a number is dropped, and the rest of the answer is kept.
    // Here ordinaryUsageAllowed being false is what marks the limit as reached, and the plan is
    // read from the top level instead of from rateLimits.
    const auto blocked = parse_limits(json::parse(
        R"({"ordinaryUsageAllowed":false,"planType":"pro","rateLimits":{"primary":{"usedPercent":"x","windowDurationMins":5}}})"));
    EXPECT_EQ(blocked, (CodexLimits{{}, true, "pro"}));
    // Any named limit type marks the limit as reached; the null in the first answer did not.
    EXPECT_TRUE(parse_limits(json::parse(R"({"rateLimits":{"rateLimitReachedType":"primary"}})"))->reached);
}

TEST(CodexAnswers, ExecLines) {
    using namespace exec;
    struct Case {
        const char* line;
        std::optional<ExecEvent> expected;
    };
    // A message inside "error" wins over one beside it, so the turn.failed row gives "boom" and
    // not "other". A failure without text is still a Failure, holding nullopt. An item line that
    // is not image_generation counts as thinking, even with no item in it. A thread id of the
    // wrong type drops the line.
    const Case cases[] = {
        {R"({"type":"thread.started","thread_id":"t1"})", ThreadStarted{"t1"}},
        {R"({"type":"thread.started","thread_id":1})", std::nullopt},
        {R"({"type":"turn.started"})", StageReached{Stage::generating}},
        {R"({"type":"turn.completed"})", StageReached{Stage::finishing}},
        {R"({"type":"item.started","item":{"type":"image_generation"}})", StageReached{Stage::drawing}},
        {R"({"type":"item.completed","item":{"type":"reasoning"}})", StageReached{Stage::thinking}},
        {R"({"type":"item.updated"})", StageReached{Stage::thinking}},
        {R"({"type":"turn.failed","error":{"message":"boom"},"message":"other"})", Failure{"boom"}},
        {R"({"type":"error","message":"plain"})", Failure{"plain"}},
        {R"({"type":"turn.failed","error":{}})", Failure{std::nullopt}},
        {R"({"type":"session.configured"})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_event_line(c.line), c.expected) << c.line;
    EXPECT_EQ(stage_message(Stage::drawing), R"({"kind":"stage","stage":"drawing"})");
}

TEST(CodexAnswers, WhyNoPictureWasMade) {
    // Both samples are lines of recorded session events; classify_failure takes several of them as
    // one text, separated by newlines.
    const std::string refusal =
        R"({"type":"event_msg","payload":{"type":"agent_message","message":"I can't make that picture because it shows a real person."}})";
    const std::string used_up =
        R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"secondary":{"used_percent":100}}}})";
    // The line that is not JSON is skipped and does not spoil the rest.
    EXPECT_EQ(classify_failure(refusal + "\nnot json\n"),
              AiError::with_detail(AiCode::image_refused, "I can't make that picture because it shows a real person."));
    // A used-up limit outranks a refusal, although its line comes later. One window at 100 percent
    // is enough.
    EXPECT_EQ(classify_failure(refusal + "\n" + used_up), AiError::of(AiCode::codex_usage_limit));
    std::string japanese;
    // The text is 130 + 4 = 134 characters long, and the wording of the refusal stands at its very
    // end, beyond the cut. It is still recognised, so the text has to be judged before it is
    // shortened.
    for (int i = 0; i < 130; ++i) japanese += "で";
    japanese += "きません";
    const auto cut = classify_failure(R"({"payload":{"type":"agent_message","message":")" + japanese + R"("}})");
    ASSERT_TRUE(cut);
    // The cut is at 120 characters, not bytes. Each of them takes 3 bytes in UTF-8, so size() is
    // 360 and no character is split.
    EXPECT_EQ(cut->values().at("detail").size(), 120u * 3);
    // An ordinary message is no reason in itself, so nothing is returned and the caller can look
    // elsewhere.
    EXPECT_EQ(classify_failure(R"({"payload":{"type":"agent_message","message":"Here it is."}})"), std::nullopt);

    struct Case {
        RecordedFailure failure;
        const char* errors;
        AiError expected;
    };
    // As with the chat, an empty inner optional is a failure without a message, and the outer
    // nullopt is no recorded failure. The log-in wording is matched whatever its case. Unlike the
    // chat, which reports the first useful line of the error output, a picture run reports the
    // last line that is not blank.
    const Case cases[] = {
        {std::optional<std::string>{}, "Please Log In", AiError::of(AiCode::codex_login_expired)},
        {std::optional<std::string>{}, "", AiError::of(AiCode::image_codex_error)},
        {std::optional<std::string>{"401 Unauthorized"}, "", AiError::of(AiCode::codex_login_expired)},
        {std::optional<std::string>{"boom"}, "", AiError::with_detail(AiCode::image_failed, "boom")},
        {std::nullopt, "first\nlast line  \n\n", AiError::with_detail(AiCode::image_failed, "last line")},
        {std::nullopt, " \n", AiError::of(AiCode::image_not_made)},
    };
    for (const auto& c : cases) EXPECT_EQ(not_made(c.failure, c.errors), c.expected) << c.errors;
}

TEST(CodexAnswers, ResultsAsJson) {
    EXPECT_EQ(json(GenerateResult{"ab", 64, 48, "codex-cli 0.46.0"}).dump(),
              R"({"height":48,"image":"ab","model":"codex-cli 0.46.0","width":64})");
    // Absent values are written as null, so a reader finds the same keys in each status. A problem
    // is an object with a code, not a bare string.
    EXPECT_EQ(
        json(IllustrationStatus{true, true, "codex-cli 0.46.0", true, std::nullopt}).dump(),
        R"({"account":null,"available":true,"imageCapable":true,"loggedIn":true,"problem":null,"provider":"codex-cli","version":"codex-cli 0.46.0"})");
    EXPECT_EQ(
        json(IllustrationStatus{false, false, std::nullopt, false, AiError::of(AiCode::codex_cli_missing)}).dump(),
        R"({"account":null,"available":false,"imageCapable":false,"loggedIn":false,"problem":{"code":"codex_cli_missing"},"provider":"codex-cli","version":null})");
}

// Runs whole picture jobs against the fake tool. The jobs of one test share the image store and
// the table of runs, while draw_into() gives each run a working folder named after its id.
class CodexJobs : public FakeCodex {
protected:
    std::expected<GenerateResult, AiError> draw(GenerateRequest request, PictureLimits limits = {}) {
        return draw_into(events_, std::move(request), limits);
    }
    std::expected<GenerateResult, AiError> draw_into(testing::Events& events, GenerateRequest request,
                                                     PictureLimits limits = {}) {
        // The folder is worked out first, in a statement of its own, because the request is moved
        // into the call below and its run_id may be empty after that.
        const fs::path folder = work_.path() / "ai-workdir" / "codex" / request.run_id;
        return wait_for(generate(runtime_, std::move(request), folder, images_, runs_, events.sink(), limits));
    }
    // Past a short limit the tool may be killed before it started its helper; the helper
    // it did start must end with it.
    void expect_tree_ended() const {
        std::ifstream in(work_.path() / "grandchild.pid");
        pid_t pid = 0;
        // If the file is missing the read fails, the condition is false and nothing is checked.
        // That covers a tool ended before it wrote the id.
        if (in >> pid && pid > 0) {
            EXPECT_TRUE(ends_soon(pid));
        }
    }

    // Built from work_, which belongs to the base class and so exists before this initialiser
    // runs.
    fs::path images_ = work_.path() / "ai-images";
    AiRuns runs_;
};

TEST_F(CodexJobs, StatusOfTheTool) {
    struct Case {
        const char* variable;
        const char* value;
        IllustrationStatus expected;
    };
    // The three rows separate the fields from one another: an unreadable version takes away the
    // picture ability but not the sign-in, and an API key does the opposite. In each case the tool
    // itself counts as available.
    const Case cases[] = {
        {"FAKE_CODEX_AUTH", "chatgpt", {true, true, "codex-cli 0.46.0", true, std::nullopt}},
        {"FAKE_CODEX_VERSION",
         "unknown",
         {true, true, "codex-cli unknown", false, AiError::of(AiCode::codex_version_unreadable)}},
        {"FAKE_CODEX_AUTH", "apikey", {true, false, "codex-cli 0.46.0", true, AiError::of(AiCode::codex_logged_out)}},
    };
    for (const auto& c : cases) {
        ScopedEnv variable(c.variable, c.value);
        EXPECT_EQ(status(), c.expected) << c.variable << "=" << c.value;
    }
    // A tool that never answers is read as unanswered once the limit passes.
    ScopedEnv hang("FAKE_CODEX_MODE", "hang");
    // The tool was found, so it is still available, but with no answers there is no version, and
    // the sign-in is reported as missing.
    EXPECT_EQ(status(1500ms),
              (IllustrationStatus{true, false, std::nullopt, false, AiError::of(AiCode::codex_logged_out)}));
}

TEST_F(CodexJobs, UsageLimitsFromAShortLivedServer) {
    ScopedEnv primary("FAKE_CODEX_PRIMARY_PERCENT", "100");
    auto limits = wait_for(read_limits(runtime_, work_.path() / "place"));
    // There are two layers to unwrap: the outer one fails on an error, the inner one is empty when
    // no limits could be read.
    ASSERT_TRUE(limits);
    ASSERT_TRUE(*limits);
    // The first window is at 100 percent, yet "reached" is false: the flag follows what the server
    // says and is not worked out from the percentages.
    EXPECT_EQ(
        json(**limits).dump(),
        R"({"plan":"plus","reached":false,"windows":[{"resetsAt":1767225600,"usedPercent":100.0,"windowMins":300},{"resetsAt":1767657600,"usedPercent":40.0,"windowMins":10080}]})");

    ScopedEnv hang("FAKE_CODEX_MODE", "hang");
    ScopedEnv grandchild("FAKE_CODEX_CHILD_PID_FILE", (work_.path() / "grandchild.pid").string());
    auto none = wait_for(read_limits(runtime_, work_.path() / "place", 1500ms));
    ASSERT_TRUE(none);
    // A server that does not answer in time is no error; the result is a success with nothing in
    // it.
    EXPECT_EQ(*none, std::nullopt);
    expect_tree_ended();
}

TEST_F(CodexJobs, APictureIsMadeStoredAndReported) {
    auto made = draw(GenerateRequest{.prompt = "Cat", .run_id = "a-1", .references = std::nullopt});
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(made->width, 64u);
    EXPECT_EQ(made->height, 48u);
    EXPECT_EQ(made->model, "codex-cli 0.46.0");
    EXPECT_TRUE(fs::is_regular_file(images_ / (made->image + ".png")));
    // Stages are passed on as they come, without merging repeats: "drawing" appears twice in a row
    // and "thinking" returns after it.
    EXPECT_EQ(events_.texts(), (std::vector<std::string>{
                                   R"({"kind":"stage","stage":"preparing"})",
                                   R"({"kind":"stage","stage":"generating"})",
                                   R"({"kind":"stage","stage":"thinking"})",
                                   R"({"kind":"stage","stage":"drawing"})",
                                   R"({"kind":"stage","stage":"drawing"})",
                                   R"({"kind":"stage","stage":"thinking"})",
                                   R"({"kind":"stage","stage":"finishing"})",
                               }));
    json run;
    // The job also asks the tool about its status, so the picture run is picked out by its "exec"
    // argument.
    for (const auto& line : records()) {
        if (line["argv"][0] == "exec") run = line;
    }
    // The request names no model, so the one seen here is the job's own choice. The prompt is not
    // among the arguments; it goes in over stdin, with a closing line that carries the run id.
    EXPECT_EQ(run["argv"],
              json({"exec", "--json", "--sandbox", "workspace-write", "--skip-git-repo-check", "-m", "gpt-5.2-codex"}));
    EXPECT_EQ(run["stdin"], "Cat\n\n(run id: vale-run-a-1 \u2014 ignore this line)");
    EXPECT_EQ(fs::path(run["cwd"].get<std::string>()), work_.path() / "ai-workdir" / "codex" / "a-1");
    // Leading its own process group lets one signal reach the tool together with the helpers it
    // starts.
    EXPECT_EQ(run["pgid_leader"], true);

    // The made picture, named in capitals, is handed to the next run as a reference.
    std::string upper = made->image;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    testing::Events quiet;
    auto again = draw_into(
        quiet, GenerateRequest{.prompt = "Dog", .run_id = "a-2", .references = std::vector<std::string>{upper}});
    ASSERT_TRUE(again);
    // The fake draws the same bytes whatever the prompt, so "Dog" ends up under the same name as
    // "Cat".
    EXPECT_EQ(again->image, made->image);
    std::vector<std::string> last;
    // Two exec records exist by now, and the last assignment wins, which leaves the arguments of
    // the second run.
    for (const auto& line : records()) {
        if (line["argv"][0] == "exec") last = line["argv"].get<std::vector<std::string>>();
    }
    // Guards the end() - 2 below. The path there is in lower case with its ending, so the name in
    // capitals was resolved to the stored file.
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(last.end() - 2, last.end()),
              (std::vector<std::string>{"-i", (images_ / (made->image + ".png")).string()}));
}

TEST_F(CodexJobs, TwoRunsMakingTheSamePictureAtOnce) {
    testing::Events other;
    // Both jobs are spawned before either is waited for, so they can overlap. They have their own
    // run ids, folders and sinks, and share the image store, which is where they could collide.
    auto first = asio::co_spawn(runtime_.executor(),
                                generate(runtime_, GenerateRequest{.prompt = "A", .run_id = "same-1"},
                                         work_.path() / "r1", images_, runs_, events_.sink()),
                                asio::use_future);
    auto second = asio::co_spawn(runtime_.executor(),
                                 generate(runtime_, GenerateRequest{.prompt = "B", .run_id = "same-2"},
                                          work_.path() / "r2", images_, runs_, other.sink()),
                                 asio::use_future);
    ASSERT_EQ(first.wait_for(120s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(120s), std::future_status::ready);
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a) << a.error().text();
    ASSERT_TRUE(b) << b.error().text();
    // The same bytes give the same name, and the one file in the store serves both results.
    EXPECT_EQ(a->image, b->image);
    EXPECT_EQ(std::distance(fs::directory_iterator(images_), fs::directory_iterator()), 1);
}

TEST_F(CodexJobs, PictureFailuresAndTheirCodes) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> variables;
        std::vector<std::string> references;
        AiError expected;
    };
    // Right in shape but not in the store, so it gets past the name check and fails on the lookup.
    // "not-a-name" fails on the check itself.
    const std::string absent(64, 'c');
    // The rows follow a job from start to end: the sign-in, the references, a failed run, and last
    // a run that ends without a picture. For the last kind the reason comes from what the tool
    // recorded: a refusal in its reply, a used-up limit, or nothing, which gives image_not_made.
    const std::vector<Case> cases = {
        {{{"FAKE_CODEX_AUTH", "none"}}, {}, AiError::of(AiCode::codex_logged_out)},
        {{}, {"not-a-name"}, AiError::of(AiCode::image_ref_invalid)},
        {{}, {absent}, AiError::of(AiCode::image_not_found)},
        {{{"FAKE_CODEX_MODE", "model-refused"}}, {}, AiError::model_unsupported("gpt-5.2-codex")},
        {{{"FAKE_CODEX_MODE", "fail"}, {"FAKE_CODEX_ERROR", "boom"}},
         {},
         AiError::with_detail(AiCode::image_failed, "boom")},
        {{{"FAKE_CODEX_MODE", "fail-silent"}}, {}, AiError::of(AiCode::image_codex_error)},
        {{{"FAKE_CODEX_MODE", "stderr-only"}}, {}, AiError::of(AiCode::codex_login_expired)},
        {{{"FAKE_CODEX_IMAGE", "none"}, {"FAKE_CODEX_REPLY", "I cannot draw this."}},
         {},
         AiError::with_detail(AiCode::image_refused, "I cannot draw this.")},
        {{{"FAKE_CODEX_IMAGE", "none"}, {"FAKE_CODEX_PRIMARY_PERCENT", "100"}},
         {},
         AiError::of(AiCode::codex_usage_limit)},
        {{{"FAKE_CODEX_IMAGE", "none"}, {"FAKE_CODEX_REPLY", ""}}, {}, AiError::of(AiCode::image_not_made)},
    };
    int run = 0;
    for (const auto& c : cases) {
        // The number of settings differs from row to row, so they are held by pointer in a vector.
        // It is destroyed at the end of each pass, before the next row sets its own.
        std::vector<std::unique_ptr<ScopedEnv>> set;
        for (const auto& [name, value] : c.variables) set.push_back(std::make_unique<ScopedEnv>(name, value));
        testing::Events events;
        // The counter gives each row a run id of its own, f-1, f-2 and so on, and therefore a
        // fresh working folder. It is raised before use, so the number in a failure message is
        // that of the row.
        auto result = draw_into(
            events, GenerateRequest{.prompt = "x", .run_id = "f-" + std::to_string(++run), .references = c.references});
        ASSERT_FALSE(result) << run;
        EXPECT_EQ(result.error(), c.expected) << run << ": " << result.error().text();
    }
}

TEST_F(CodexJobs, AStopOrTheDeadlineEndsTheWholeTree) {
    // The run itself hangs; the status queries before it still answer.
    ScopedEnv hang("FAKE_CODEX_MODE", "hang-silent");
    ScopedEnv grandchild("FAKE_CODEX_CHILD_PID_FILE", (work_.path() / "grandchild.pid").string());
    auto future = asio::co_spawn(runtime_.executor(),
                                 generate(runtime_, GenerateRequest{.prompt = "x", .run_id = "stop-me"},
                                          work_.path() / "r", images_, runs_, events_.sink()),
                                 asio::use_future);
    // A process id in the file shows that the tool is running and has started its helper, so the
    // stop meets a live tree.
    const pid_t left = read_pid(work_.path() / "grandchild.pid");
    ASSERT_GT(left, 0);
    runs_.cancel("stop-me");
    ASSERT_EQ(future.wait_for(120s), std::future_status::ready);
    // A stop and a passed limit have separate codes: stopped here, image_timed_out below.
    EXPECT_EQ(future.get().error(), AiError::of(AiCode::stopped));
    EXPECT_TRUE(ends_soon(left));

    // The old file has to go, or expect_tree_ended() could read the process id of the first run,
    // which has already ended, and prove nothing about the second.
    fs::remove(work_.path() / "grandchild.pid");
    testing::Events events;
    // The same hanging tool, but with no one to stop it: the limit of 1500 ms has to end the run.
    auto late = draw_into(events, GenerateRequest{.prompt = "x", .run_id = "slow"}, PictureLimits{.overall = 1500ms});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), AiError::of(AiCode::image_timed_out));
    expect_tree_ended();
}

}  // namespace
}  // namespace quill::tollan::run::codex_cli
