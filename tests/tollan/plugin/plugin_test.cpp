// The plug-in as the shell runs it: setup against a data folder of its own, and the
// page's calls through the permission check to the command rows.

#include "tollan/plugin/plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/shell/app.h"
#include "platform/shell/bridge_script.h"
#include "tests/platform/shell/fake_page.h"
#include "tests/scoped_env.h"
#include "tests/temp_folder.h"
#include "tests/tollan/release_server.h"

namespace quill::tollan::plugin {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using shell::testing::FakePage;
using shell::testing::Outcome;

using testing::ScopedEnv;

// Also the name of the data folder: data_dir() appends it to XDG_DATA_HOME, so the context and the
// fixture have to use the same value.
constexpr const char* identifier = "com.quillmere.test";

// The window's grants as the application gives them: not run, maintain or app_update_apply.
shell::Context window_context() {
    shell::Context context{.identifier = identifier, .product_name = "Quillmere Vale", .version = "0.2.19"};
    for (const char* command : {"info", "auth_status", "codex_models", "app_update_mode", "app_update_check", "install",
                                "login", "cancel_login"}) {
        // The key is the full command name as the page sends it, for example plugin:tollan|info.
        // The grant is for the window main, which is the one call() claims to be.
        context.permissions.allowed[std::string("plugin:tollan|") + command] = {
            {.context = {}, .windows = {"main"}, .webviews = {}}};
    }
    return context;
}

Outcome call(const shell::App& app, const std::string& command, Json args = Json::object()) {
    Json message{{"cmd", "plugin:tollan|" + command}, {"args", std::move(args)}, {"frameKey", shell::frame_key()}};
    // A promise cannot be copied, so the callback shares it through a pointer. That also keeps it
    // alive for an answer that arrives after this function has given up.
    auto answer = std::make_shared<std::promise<Outcome>>();
    auto future = answer->get_future();
    app.handle_message(message.dump(), {.url = "vale://localhost/index.html", .main_frame = true, .window = "main"},
                       shell::Resolver([answer](bool ok, Json value) {
                           answer->set_value({.settled = true, .ok = ok, .value = std::move(value)});
                       }));
    // The answer may come from another thread. The limit makes a command that stays silent show up
    // by name.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << command;
    return future.get();
}

// The text the window hands the page, with the fields in the order they went out.
std::string call_text(const shell::App& app, const std::string& command, Json args = Json::object()) {
    Json message{{"cmd", "plugin:tollan|" + command}, {"args", std::move(args)}, {"frameKey", shell::frame_key()}};
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    app.handle_message(message.dump(), {.url = "vale://localhost/index.html", .main_frame = true, .window = "main"},
                       shell::Resolver([answer](bool ok, shell::OrderedJson value) {
                           // Taking the value as OrderedJson keeps the fields in the order they
                           // were added, where Json would sort them by name. This is why the text
                           // is made here and not from an Outcome.
                           answer->set_value(shell::answer_text(ok, std::move(value)));
                       }));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << command;
    return future.get();
}

// Runs each test with its own data folder, search path and worker threads. The member order
// matters: home_ comes first because the two environment values are built from its path. The App
// in a test is a local object and is therefore destroyed before the runtime and the page it uses.
class PluginSetup : public ::testing::Test {
protected:
    testing::TempFolder home_;
    ScopedEnv data_home_{"XDG_DATA_HOME", (home_.path() / "data").string()};
    // The first entry is a folder nobody creates, and the rest are the system folders, so tools
    // from a developer's own search path are not picked up.
    ScopedEnv path_{"PATH", (home_.path() / "no-tools").string() + ":/usr/bin:/bin"};
    fs::path data_dir() const { return home_.path() / "data" / identifier; }
    runtime::Runtime runtime_{2, 2};
    FakePage page_;
};

TEST_F(PluginSetup, TheApplicationsSettingsPutTheStoreAndPlacesInTheDataFolder) {
    shell::AppBuilder builder;
    // An empty subfolder name puts the store straight into the data folder. A relative place such
    // as notes-place is resolved against the data folder as well.
    builder.plugin(
        Builder().store_subdir("").place("notes", "notes-place").upkeep_interval(std::nullopt).build(runtime_));
    shell::App app(std::move(builder), window_context(), page_.link);
    ASSERT_TRUE(app.start());

    // Made by the setup although the builder did not name it.
    EXPECT_TRUE(fs::is_directory(data_dir() / "ai-workdir"));
    EXPECT_TRUE(fs::is_directory(data_dir() / "notes-place"));
    EXPECT_FALSE(fs::exists(data_dir() / "ai-images"));  // made by the first picture, not here
    EXPECT_EQ(tollan_state().cli.config().store_dir, data_dir());
    // The builder sets no user agent, and the product name from the context is used.
    EXPECT_EQ(tollan_state().cli.config().user_agent, "Quillmere Vale");

    const auto info = call(app, "info");
    ASSERT_TRUE(info.ok) << info.value.dump();
    // Compared as parsed values, so the order of the fields does not count here; a later test
    // compares the text.
    EXPECT_EQ(info.value, Json::parse(R"([
        {"tool":"claude","inUse":null,"appVersion":null,"installing":false},
        {"tool":"codex","inUse":null,"appVersion":null,"installing":false}])"));
}

TEST_F(PluginSetup, StoreFolderAndLocalPlaceFollowTheBuilder) {
    const fs::path store = home_.path() / "elsewhere";
    const fs::path local = home_.path() / "local-place";
    shell::AppBuilder builder;
    // A full store folder wins over store_subdir, whose value must leave no trace. An absolute
    // place is used as it stands and not moved under the data folder.
    builder.plugin(Builder()
                       .store_dir(store)
                       .store_subdir("ignored")
                       .place("local", local)
                       .upkeep_interval(std::nullopt)
                       .build(runtime_));
    shell::App app(std::move(builder), window_context(), page_.link);
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(fs::is_directory(local));
    EXPECT_FALSE(fs::exists(data_dir() / "ai-workdir"));
    EXPECT_FALSE(fs::exists(data_dir() / "ignored"));
}

TEST_F(PluginSetup, APlaceThatCannotBeMadeFailsTheStart) {
    // A plain file stands where the parent folder would have to be, so creating jobs below it
    // fails whatever rights the user has.
    testing::write_file(home_.path() / "blocked", "a file, not a folder");
    shell::AppBuilder builder;
    builder.plugin(
        Builder().place("jobs", home_.path() / "blocked" / "jobs").upkeep_interval(std::nullopt).build(runtime_));
    shell::App app(std::move(builder), window_context(), page_.link);
    EXPECT_FALSE(app.start());
}

TEST_F(PluginSetup, CommandsAnswerWithTheToolErrorObject) {
    shell::AppBuilder builder;
    builder.plugin(Builder().store_subdir("").upkeep_interval(std::nullopt).build(runtime_));
    shell::App app(std::move(builder), window_context(), page_.link);
    ASSERT_TRUE(app.start());

    EXPECT_EQ(call(app, "app_update_mode").value, "updater");
    const auto check = call(app, "app_update_check");
    EXPECT_FALSE(check.ok);
    // A refusal from the tool code arrives as an object with a code, which the page can tell apart
    // from a plain text refusal of the bridge.
    EXPECT_EQ(check.value, Json::parse(R"({"code":"update_unavailable","detail":"not_git"})"));

    const auto models = call(app, "codex_models");
    EXPECT_TRUE(models.ok);
    // Without Codex the list of models is empty and the call succeeds, while the sign-in commands
    // below report cli_missing.
    EXPECT_EQ(models.value, Json::array());

    const auto status = call(app, "auth_status", {{"tool", "claude"}});
    EXPECT_EQ(status.value, Json::parse(R"({"code":"cli_missing","tool":"claude","detail":""})"));
    const auto login = call(app, "login", {{"tool", "codex"}});
    EXPECT_EQ(login.value, Json::parse(R"({"code":"cli_missing","tool":"codex","detail":""})"));

    // Nobody is signing in; cancelling is still a success and answers null.
    const auto cancel = call(app, "cancel_login", {{"tool", "codex"}});
    EXPECT_TRUE(cancel.ok);
    EXPECT_EQ(cancel.value, nullptr);

    // The argument is absent, then an unknown name, then of the wrong type. All three must be
    // refused before any install begins, with a text and not an error object.
    for (const Json& args : {Json::object(), Json{{"tool", "gemini"}}, Json{{"tool", 1}}}) {
        const auto refused = call(app, "install", args);
        EXPECT_FALSE(refused.ok);
        // Stops here on any other type, because get<std::string>() would throw.
        ASSERT_TRUE(refused.value.is_string()) << refused.value.dump();
        EXPECT_TRUE(refused.value.get<std::string>().starts_with("invalid argument `tool` for command `install`"))
            << refused.value.dump();
    }
}

TEST_F(PluginSetup, RecordsAndErrorObjectsReachThePageInTheirOwnFieldOrder) {
    shell::AppBuilder builder;
    builder.plugin(Builder().store_subdir("").upkeep_interval(std::nullopt).build(runtime_));
    shell::App app(std::move(builder), window_context(), page_.link);
    ASSERT_TRUE(app.start());

    // Only the values keep their own order, here tool, inUse, appVersion, installing. The envelope
    // around them is in name order: ok before value, and error before ok.
    EXPECT_EQ(call_text(app, "info"),
              R"({"ok":true,"value":[{"tool":"claude","inUse":null,"appVersion":null,"installing":false},)"
              R"({"tool":"codex","inUse":null,"appVersion":null,"installing":false}]})");
    EXPECT_EQ(call_text(app, "auth_status", {{"tool", "codex"}}),
              R"({"error":{"code":"cli_missing","tool":"codex","detail":""},"ok":false})");
    // Texts and the bridge's own refusals are answered as before.
    EXPECT_EQ(call_text(app, "app_update_mode"), R"({"ok":true,"value":"updater"})");
    EXPECT_TRUE(call_text(app, "install").starts_with(R"({"error":"invalid argument `tool` for command `install`)"));
}

TEST_F(PluginSetup, AnInstallReportsItsDownloadOnTheProgressEvent) {
    // Serves the release locally, so its address and CA file have to be passed to the builder for
    // the download to reach it and be accepted.
    const testing::ReleaseServer server;
    Sources sources = Sources::defaults();
    sources.claude_base = server.base() + "/claude-code-releases";
    shell::AppBuilder builder;
    builder.plugin(Builder()
                       .store_subdir("")
                       .upkeep_interval(std::nullopt)
                       .sources(sources)
                       .ca_file(server.ca())
                       .tools({Tool::claude})
                       .build(runtime_));
    auto context = window_context();
    // The shared context does not grant event listening, so this test adds it. Without the grant
    // the page could not subscribe and no progress would reach it.
    context.permissions.allowed["plugin:event|listen"] = {{.context = {}, .windows = {"main"}, .webviews = {}}};
    shell::App app(std::move(builder), std::move(context), page_.link);
    ASSERT_TRUE(app.start());
    // Handler 21 is the callback number that must come back in the script at the end.
    const Json listen{{"cmd", "plugin:event|listen"},
                      {"args", {{"event", "tollan://install-progress"}, {"handler", 21}}},
                      {"frameKey", shell::frame_key()}};
    app.handle_message(listen.dump(), {.url = "vale://localhost/index.html", .main_frame = true, .window = "main"},
                       shell::Resolver([](bool, Json) {}));
    // Drops whatever the subscription itself sent, so that the scripts checked below stem from the
    // install.
    page_.scripts->clear();

    ASSERT_TRUE(call(app, "install", {{"tool", "claude"}}).ok);
    // The size is taken from the installed file, so the test does not depend on how large the
    // served program is.
    const auto size = fs::file_size(data_dir() / "claude-code" / "2.1.3" / "claude");
    ASSERT_FALSE(page_.scripts->empty());
    // The last report must show the whole download, with received equal to total. The payload
    // keeps its own field order too, as tool would come last if sorted by name.
    EXPECT_EQ(page_.scripts->back(), "window.__QUILL_INTERNALS__.runCallback(21, {\"tool\":\"claude\",\"received\":" +
                                         std::to_string(size) + ",\"total\":" + std::to_string(size) + "});");
}

TEST_F(PluginSetup, TheWindowIsRefusedTheJobRunnerUpkeepAndGitApply) {
    shell::AppBuilder builder;
    builder.plugin(Builder().upkeep_interval(std::nullopt).build(runtime_));
    shell::App app(std::move(builder), window_context(), page_.link);
    ASSERT_TRUE(app.start());
    // window_context() has no entry for these three, so the permission check must stop them before
    // the plug-in acts. The refusal is a text and has no error code.
    for (const char* command : {"maintain", "app_update_apply", "run"}) {
        const auto refused = call(app, command);
        EXPECT_FALSE(refused.ok) << command;
        ASSERT_TRUE(refused.value.is_string()) << refused.value.dump();
        EXPECT_NE(refused.value.get<std::string>().find("not allowed"), std::string::npos) << refused.value.dump();
    }
}

TEST_F(PluginSetup, CommandsBeforeTheSetupFailWithTheMissingState) {
    // The plug-in is built but never handed to an App, so its setup has not run and there is no
    // state for a command to use.
    auto plugin = Builder().upkeep_interval(std::nullopt).build(runtime_);
    auto answer = std::make_shared<std::promise<Outcome>>();
    auto future = answer->get_future();
    shell::CommandCall call_before{.name = "app_update_mode",
                                   .args = Json::object(),
                                   .resolver = shell::Resolver([answer](bool ok, Json value) {
                                       answer->set_value({.settled = true, .ok = ok, .value = std::move(value)});
                                   }),
                                   .origin = {},
                                   .open_channel = {},
                                   .scope = {}};
    // Calling handle directly goes past the App and its permission check. True means the plug-in
    // took the call; the failure itself arrives through the resolver.
    ASSERT_TRUE(plugin.handle(call_before));
    const auto outcome = future.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.value.get<std::string>().find("state not managed"), std::string::npos);
}

}  // namespace
}  // namespace quill::tollan::plugin
