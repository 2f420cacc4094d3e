/*
 * Follows a job from its JSON form to its answer: read_job turns a document into a Job, check
 * holds that Job against the registry, and dispatch runs it and yields one JSON value or an
 * AiError. The reading, checking, folder and value tests call plain functions and need no fixture.
 * The dispatch tests share a fixture that supplies the run table, the folders and the environment,
 * and they call dispatch directly, so a pairing that check refuses can still reach it.
 */
#include "tollan/run/job.h"

#include "tests/tollan/run/tool_fixture.h"

namespace quill::tollan::run::job {
namespace {

using namespace testing;
using Json = nlohmann::json;

TEST(JobReading, TheTaskTagsTheJobAndRefusalsNameWhatWasExpected) {
    struct Case {
        const char* text;
        std::optional<Job> expected;
        const char* refusal = "";
    };
    // Only the prompt is set, so comparing with the parsed job also shows that keys absent from
    // the JSON leave the request's other fields at their defaults.
    ChatRequest hello;
    hello.prompt = "hello";
    // Unknown keys are passed over, such as "extra" in the first row and "ai" in the stop row.
    // Tags are case-sensitive, so "Text" is refused, while the AI name "Claude" is kept as written
    // because reading doesn't consult the registry.
    const std::vector<Case> cases{
        {R"({"task":"text","ai":"claude","request":{"prompt":"hello"},"extra":1})", Text{"claude", hello}},
        {R"({"task":"image","ai":"chatgpt","request":{"prompt":"a cat","runId":"r-1","references":["ab"]}})",
         Image{"chatgpt", {"a cat", "r-1", std::vector<std::string>{"ab"}}}},
        {R"({"task":"status","ai":"Claude"})", Status{"Claude"}},
        {R"({"task":"models","ai":"chatgpt"})", Models{"chatgpt"}},
        {R"({"task":"usage","ai":"chatgpt"})", Usage{"chatgpt"}},
        {R"({"task":"stop","runId":"r-1","ai":"claude"})", Stop{"r-1"}},
        {R"({"task":"stop"})", std::nullopt, "missing field `runId`, expected struct variant Job::Stop"},
        {R"({"ai":"claude"})", std::nullopt, "missing field `task`, expected internally tagged enum Job"},
        {R"({"task":"Text","ai":"claude"})", std::nullopt, "unknown variant `Text`"},
        {R"({"task":7})", std::nullopt, "expected variant identifier"},
        {R"({"task":"status"})", std::nullopt, "missing field `ai`, expected struct variant Job::Status"},
        {R"({"task":"text","ai":"claude"})", std::nullopt,
         "missing field `request`, expected struct variant Job::Text"},
        {R"({"task":"text","ai":"claude","request":{}})", std::nullopt, "expected struct ChatRequest"},
        {R"({"task":"image","ai":"chatgpt","request":{"prompt":"x"}})", std::nullopt,
         "expected struct GenerateRequest"},
        {R"("text")", std::nullopt, "expected internally tagged enum Job"},
    };
    for (const auto& c : cases) {
        const auto job = read_job(Json::parse(c.text));
        if (c.expected) {
            ASSERT_TRUE(job) << c.text << ": " << job.error();
            EXPECT_EQ(*job, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(job) << c.text;
            // The expected refusal may be any part of the message. An empty one would match every
            // message, so a row without an expected job has to give its text.
            EXPECT_NE(job.error().find(c.refusal), std::string::npos) << job.error();
        }
    }
}

TEST(JobCheck, TheRegistrySaysWhichAiOffersWhichTask) {
    struct Case {
        Job job;
        std::optional<std::string> refusal;
    };
    // An unknown AI is reported before the task is considered, and names match by exact case.
    // Empty requests pass because only the AI and the task count here; Stop carries no AI, so any
    // run id passes.
    const std::vector<Case> cases{
        {Status{"claude"}, std::nullopt},
        {Text{"claude", {}}, std::nullopt},
        {Models{"claude"}, R"({"ai":"claude","code":"task_unsupported","task":"models"})"},
        {Image{"claude", {}}, R"({"ai":"claude","code":"task_unsupported","task":"image"})"},
        {Usage{"claude"}, R"({"ai":"claude","code":"task_unsupported","task":"usage"})"},
        {Status{"Claude"}, R"({"ai":"Claude","code":"ai_unknown"})"},
        {Status{"ChatGPT"}, R"({"ai":"ChatGPT","code":"ai_unknown"})"},
        {Usage{"chatgpt"}, std::nullopt},
        {Image{"chatgpt", {}}, std::nullopt},
        {Stop{"anything"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto checked = check(c.job);
        if (c.refusal) {
            ASSERT_FALSE(checked) << *c.refusal;
            EXPECT_EQ(checked.error().text(), *c.refusal);
        } else {
            EXPECT_TRUE(checked) << checked.error().text();
        }
    }
}

TEST(JobImageFolder, EachRunGetsAFolderOfItsOwn) {
    // Empty ids, underscores, dots and non-ASCII letters are refused. Length is bounded too: 65
    // characters fail here, while 64 pass in the loop below.
    for (const std::string& id : std::vector<std::string>{"", "a_b", std::string(65, 'a'), "a.b", "é"}) {
        const auto folder = image_folder("/base", id);
        ASSERT_FALSE(folder) << id;
        EXPECT_EQ(folder.error(), AiError::of(AiCode::run_id_invalid));
    }
    for (const std::string& id : std::vector<std::string>{"A-9", std::string(64, 'z')}) {
        const auto first = image_folder("/base", id);
        const auto second = image_folder("/base", id);
        ASSERT_TRUE(first && second) << id;
        EXPECT_EQ(first->parent_path(), fs::path("/base/codex"));
        EXPECT_TRUE(first->filename().string().starts_with(id + ".")) << *first;
        // The same id gives a different folder on the second call, so the part after the id and
        // its dot can't be derived from the id alone.
        EXPECT_NE(*first, *second);
    }
}

TEST(JobValues, AResultTheWriterCannotTakeIsUnexpected) {
    ChatResult broken;
    // These two bytes never occur in valid UTF-8, so the JSON writer can't serialise the text. The
    // failure has to come back as an error value with a detail, not as an exception.
    broken.text = "\xff\xfe";
    const auto value = to_value(broken);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().code(), AiCode::unexpected);
    EXPECT_FALSE(value.error().values().at("detail").empty());
    // An empty optional is a success that answers JSON null, which callers must tell apart from an
    // error.
    EXPECT_EQ(to_value(std::optional<codex_cli::CodexLimits>()).value(), nullptr);
    EXPECT_EQ(to_value(std::vector<CodexModel>{{"gpt-5", "GPT-5", {"low", "high"}}})->dump(),
              R"([{"efforts":["low","high"],"name":"GPT-5","slug":"gpt-5"}])");
}

class JobDispatch : public JobTest {
protected:
    // Skips check on purpose of reach: the job goes to dispatch as given, with the same run table
    // and places for every call within one test.
    std::expected<Json, AiError> dispatch_now(Job job) {
        return run(dispatch(runtime_, std::move(job), runs_, place_, events_.sink()));
    }

    AiRuns runs_;
    Events events_;
    Place place_{workdir_, folder_.path() / "images"};
    fs::path codex_home_ = folder_.path() / "codex-home";
    // Declared after codex_home_ because members are initialised in declaration order and this one
    // reads that path. The previous value returns when the fixture is destroyed.
    ScopedEnv codex_home_variable_{"CODEX_HOME", codex_home_.string()};
};

TEST_F(JobDispatch, EachTaskReachesItsAdapterAndAnswersOneValue) {
    ChatRequest request;
    request.prompt = "hi";
    {
        // Both variables last only to the end of this block, so the status call after it runs
        // without them.
        ScopedEnv reply("FAKE_CLAUDE_REPLY", "hello");
        ScopedEnv session("FAKE_CLAUDE_SESSION", "s-9");
        const auto text = dispatch_now(Text{"claude", request});
        ASSERT_TRUE(text) << text.error().text();
        EXPECT_EQ(text->dump(), R"({"sessionId":"s-9","text":"hello"})");
    }
    const auto status = dispatch_now(Status{"claude"});
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(status->dump(),
              R"({"account":"learner@example.com","available":true,"loggedIn":true,"provider":"claude-code-cli"})");
    // Stopping an id that no run holds is not an error; it answers null.
    EXPECT_EQ(dispatch_now(Stop{"nobody"}).value(), nullptr);

    const auto codex_status = dispatch_now(Status{"chatgpt"});
    ASSERT_TRUE(codex_status) << codex_status.error().text();
    EXPECT_EQ((*codex_status)["provider"], "codex-cli");
    const auto models = dispatch_now(Models{"chatgpt"});
    ASSERT_TRUE(models) << models.error().text();
    ASSERT_TRUE(models->is_array());
    EXPECT_FALSE(models->empty());
    {
        // With the tool away, models answers an empty array and usage answers null, so neither
        // call reports an error.
        Uninstalled away("codex");
        EXPECT_EQ(dispatch_now(Models{"chatgpt"}).value(), Json::array());
        EXPECT_EQ(dispatch_now(Usage{"chatgpt"}).value(), nullptr);
    }
    // A combination the registry would have refused still gets an error of its own.
    EXPECT_EQ(dispatch_now(Models{"claude"}).error(), AiError::ai_unknown("claude"));
}

TEST_F(JobDispatch, APictureRunsInAFolderOfItsOwnThatIsGoneAfterwards) {
    // The underscore makes the id invalid, so the job ends with image_folder's error.
    const auto refused = dispatch_now(Image{"chatgpt", {"a cat", "bad_id", std::nullopt}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AiError::of(AiCode::run_id_invalid));

    const auto made = dispatch_now(Image{"chatgpt", {"a cat", "pic-1", std::nullopt}});
    ASSERT_TRUE(made) << made.error().text();
    const std::string name = (*made)["image"];
    EXPECT_EQ(name.size(), 64u);
    // The answer holds the file name without its extension. The picture lies under the images
    // folder, outside workdir_, so removing the run's own folder leaves it in place.
    EXPECT_TRUE(fs::exists(place_.images / (name + ".png")));
    EXPECT_TRUE(!fs::exists(workdir_ / "codex") || fs::is_empty(workdir_ / "codex"));

    {
        ScopedEnv none("FAKE_CODEX_IMAGE", "none");
        EXPECT_FALSE(dispatch_now(Image{"chatgpt", {"a cat", "pic-2", std::nullopt}}));
        // A failed run must clear its folder as well. is_empty throws on a missing path, so this
        // line also needs the "codex" parent to remain.
        EXPECT_TRUE(fs::is_empty(workdir_ / "codex"));
    }
}

}  // namespace
}  // namespace quill::tollan::run::job
