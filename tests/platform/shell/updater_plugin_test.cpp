/*
 * Tests the updater against a real HTTPS feed process, a temporary folder and freshly made
 * minisign keys. The fixture publishes a signed package and a feed answer; a test then checks for
 * an update and installs it over a small fake executable. Some tests call the check and install
 * functions directly, others go through the plug-in, where a check yields an id that the later
 * download or install must name. After every refusal the tests look at the executable's bytes and
 * its folder, so a leftover file fails them as surely as a changed executable. Two tests fork, to
 * install without write access and to be killed midway.
 */
#include "platform/shell/updater_plugin.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "fake_page.h"
#include "platform/digest/base64.h"
#include "platform/runtime/runtime.h"
#include "platform/shell/app.h"
#include "tests/platform/minisign/minisign_keys.h"
#include "update_feed.h"

namespace quill::shell {
namespace {

namespace fs = std::filesystem;
using quill::testing::MinisignKey;
using quill::testing::read_text;

// The version every check and install compares against; the default release, 0.2.20, is one step
// newer.
constexpr const char* running_version = "0.2.19";

TEST(UpdaterVersions, OrdersVersionsAndFillsTheFeedAddress) {
    struct Case {
        const char* left;
        const char* right;
        // Holds nullopt when one side is not a full version, which is different from comparing
        // equal.
        std::optional<std::strong_ordering> order;
    };
    // Numbers compare as numbers: 0.2.10 is above 0.2.9, although as text it would sort below. A
    // pre-release sits under its own release but above the previous one, and build metadata after
    // "+" does not count. Two-part versions, letters in place of a number and a trailing space
    // give no order at all.
    const Case cases[] = {
        {"0.2.20", "0.2.19", std::strong_ordering::greater},
        {"0.2.10", "0.2.9", std::strong_ordering::greater},
        {"0.2.19", "0.2.19", std::strong_ordering::equal},
        {"1.0.0", "0.99.99", std::strong_ordering::greater},
        {"0.2.20-rc.1", "0.2.20", std::strong_ordering::less},
        {"0.2.20-rc.1", "0.2.19", std::strong_ordering::greater},
        {"0.2.19+build.7", "0.2.19", std::strong_ordering::equal},
        {"0.2", "0.2.0", std::nullopt},
        {"0.2.x", "0.2.0", std::nullopt},
        {"0.2.20 ", "0.2.0", std::nullopt},
    };
    for (const auto& [left, right, order] : cases)
        EXPECT_EQ(compare_versions(left, right), order) << left << " " << right;

    EXPECT_EQ(feed_address("https://h/api/app/update/{{target}}/{{arch}}/{{current_version}}", "0.2.19"),
              "https://h/api/app/update/linux/x86_64/0.2.19");
}

// Gives each test its own folder, key pair and feed server. The app folder holds the executable
// alone, so a listing of it reveals anything an install leaves behind.
class Updater : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string rather than a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "quill-updater-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        // Readable by the unprivileged child of the permission test.
        fs::permissions(root_, fs::perms(0755));
        fs::create_directories(root_ / "feed" / "packages");
        fs::create_directories(root_ / "app");
        executable_ = root_ / "app" / "quillmere-vale";
        write(executable_, old_bytes_);
        fs::permissions(executable_, fs::perms(0755));
        key_ = MinisignKey::make(root_ / "keys", "key");
        // The server picks its port and certificate authority when it starts, so the settings and
        // HTTP options below can only be filled in afterwards.
        feed_ = std::make_unique<quill::testing::UpdateFeed>(root_ / "feed");
        settings_ = {{"endpoints", {feed_->origin() + "/api/app/update/{{target}}/{{arch}}/{{current_version}}"}},
                     {"pubkey", digest::base64_encode(key_.public_text())}};
        http_.user_agent = "updater-test";
        http_.ca_file = feed_->ca();
    }
    void TearDown() override {
        // The server goes first, so that it is no longer serving files from the folder being
        // deleted.
        feed_.reset();
        fs::remove_all(root_);
    }

    static void write(const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // Describes one published update. The defaults make a good, newer one, so a test names only
    // the fields it wants to spoil.
    struct Release {
        std::string version = "0.2.20";
        std::string bytes = "#!/bin/sh\necho 0.2.20\n";
        // Selects the older minisign form, "Ed", which signs the file itself; otherwise the form
        // is "ED", which signs its hash.
        bool legacy = false;
        // Null means the fixture's own key, the one whose public half is in the settings.
        const MinisignKey* signer = nullptr;
        // The trusted comment; by default it names the version and the package file.
        std::optional<std::string> comment = {};
        // Signs these bytes instead of the package's.
        std::optional<std::string> signed_bytes = {};
        // The first path segment of the package address. Other routes make the server send the
        // package differently, for example "truncated" or "endless".
        std::string route = "packages";
    };

    // Puts the package and the feed's answer in place.
    void publish(const Release& release) {
        // The trusted comment has to name this file and version, so the name is built here once
        // and used for the path, the comment and the address.
        const std::string name = "quillmere-vale-" + release.version + "-linux-x86_64";
        const fs::path package = root_ / "feed" / "packages" / name;
        // The signer reads the package from disk, so the bytes to sign are written first and the
        // bytes to serve replace them afterwards. With signed_bytes set the two differ, which
        // gives a well-formed signature over the wrong content.
        write(package, release.signed_bytes.value_or(release.bytes));
        const auto& signer = release.signer ? *release.signer : key_;
        const std::string signature = signer.sign(
            package, release.comment.value_or("version:" + release.version + " file:" + name), release.legacy);
        write(package, release.bytes);
        const Json feed = {{"version", release.version},
                           {"notes", "- faster start\n- new cards"},
                           {"date", "2026-12-17T09:00:00Z"},
                           {"url", "{{origin}}/" + release.route + "/" + name},
                           {"signature", digest::base64_encode(signature)}};
        write(root_ / "feed" / "feed.json", feed.dump());
    }

    // The outer expected carries a failure of the check; the inner optional is empty when the feed
    // has nothing newer. Settings are read again on each call, so a test may change settings_ in
    // between.
    std::expected<std::optional<Update>, std::string> check() {
        return check_for_update(read_updater_settings(settings_).value(), running_version, http_);
    }

    // Passes http_ along as it stands, so a download bound set by a test takes effect here.
    std::expected<void, std::string> install(const Update& update) {
        return install_update(update, read_updater_settings(settings_).value(), executable_, http_);
    }

    // The executable and nothing beside it.
    void expect_untouched() {
        // The bytes alone would not show a half-finished download lying beside the executable, so
        // the folder's listing is compared too.
        EXPECT_EQ(read_text(executable_), old_bytes_);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ / "app")) names.push_back(entry.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"quillmere-vale"});
    }

    fs::path root_;
    fs::path executable_;
    const std::string old_bytes_ = "#!/bin/sh\necho 0.2.19\n";
    MinisignKey key_;
    std::unique_ptr<quill::testing::UpdateFeed> feed_;
    Json settings_;
    http::Options http_ = {};
};

// One plug-in call, answered on the runtime's pool; channel messages are collected.
struct PluginCall {
    // The mutex and the list are held by shared pointers because the channel callbacks copy them
    // and run on other threads, possibly after run has returned.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Json>> messages = std::make_shared<std::vector<Json>>();

    // Turns an asynchronous plug-in call into a blocking one: the resolver fulfils a promise and
    // this method waits on its future. The pair holds success and the value or error text. A call
    // must be answered exactly once, since a promise that is set twice throws.
    std::pair<bool, Json> run(const Plugin& plugin, const std::string& name, Json args) {
        auto answer = std::make_shared<std::promise<std::pair<bool, Json>>>();
        auto future = answer->get_future();
        CommandCall call{
            .name = name,
            .args = std::move(args),
            .resolver = Resolver([answer](bool ok, OrderedJson value) {
                // Going through text turns the ordered value into a plain Json, so the tests can
                // compare answers without regard to member order.
                answer->set_value({ok, Json::parse(value.dump())});
            }),
            .origin = {},
            .open_channel =
                [mutex = mutex, messages = messages](std::uint64_t id) {
                    return Channel(id, [mutex, messages](std::uint64_t, Json envelope) {
                        std::scoped_lock lock(*mutex);
                        messages->push_back(std::move(envelope));
                    });
                },
        };
        // True says only that the plug-in took the command; the answer arrives later through the
        // future.
        EXPECT_TRUE(plugin.handle(call));
        return future.get();
    }
};

TEST_F(Updater, ChecksTheFeedAndInstallsAGoodUpdateInBothSignatureForms) {
    runtime::Runtime runtime(1, 2);
    // The plug-in gets no settings of its own here, so the endpoint and key have to come from the
    // context's "updater" entry. The app is therefore started before the first call, even though
    // the calls go to the plug-in directly and not through a router.
    const Plugin plugin =
        updater_plugin(runtime, {.settings = std::nullopt, .ca_file = feed_->ca(), .executable = executable_});
    AppBuilder builder;
    builder.plugin(plugin);
    Context context{.identifier = "com.quillmere.vale", .version = running_version};
    context.plugin_settings["updater"] = settings_;
    testing::FakePage page;
    App app(std::move(builder), context, page.link);
    ASSERT_TRUE(app.start());

    for (const bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "Ed" : "ED");
        // The previous round installed its package, so the old bytes are put back; otherwise the
        // second round would not start from an old executable.
        write(executable_, old_bytes_);
        // Each round fills its package with a different letter, so the second cannot pass on bytes
        // left by the first.
        const std::string bytes = std::string(300000, legacy ? 'L' : 'P');
        publish({.bytes = bytes, .legacy = legacy});

        PluginCall calls;
        const auto [found, update] = calls.run(plugin, "check", {{"timeout", 20000}});
        ASSERT_TRUE(found) << update;
        EXPECT_EQ(update["version"], "0.2.20");
        EXPECT_EQ(update["currentVersion"], running_version);
        EXPECT_EQ(update["body"], "- faster start\n- new cards");
        EXPECT_EQ(update["date"], "2026-12-17T09:00:00Z");

        // The id from the check tells the plug-in which update to fetch, and the channel reference
        // tells it where to report progress.
        const auto [installed, answer] =
            calls.run(plugin, "download_and_install", {{"rid", update["rid"]}, {"onEvent", {{"__quillChannel", 7}}}});
        ASSERT_TRUE(installed) << answer;
        EXPECT_EQ(read_text(executable_), bytes);
        EXPECT_TRUE((fs::status(executable_).permissions() & fs::perms::owner_exec) != fs::perms::none);

        std::vector<Json> events;
        // Envelopes without "message", such as one that ends the channel, are skipped. The message
        // is itself JSON text inside the envelope, hence the second parse.
        for (const auto& envelope : *calls.messages) {
            if (envelope.contains("message")) events.push_back(Json::parse(envelope["message"].get<std::string>()));
        }
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", bytes.size()}}}}));
        EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
        std::uint64_t received = 0;
        // Leaves out the first and last events, Started and Finished. The chunk lengths between
        // them must add up to the whole package, 300000 bytes.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i]["event"], "Progress");
            received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
        }
        EXPECT_EQ(received, bytes.size());
    }

    // The server lists the paths it was asked for; the first one shows that the placeholders in
    // the endpoint were filled before the request.
    auto asked = http::fetch_text(feed_->origin() + "/control/requests", http_);
    ASSERT_TRUE(asked);
    EXPECT_EQ(Json::parse(*asked).at(0), "/api/app/update/linux/x86_64/0.2.19");

    // A used or unknown id installs nothing.
    PluginCall calls;
    const auto [ok, refusal] =
        calls.run(plugin, "download_and_install", {{"rid", 999}, {"onEvent", {{"__quillChannel", 8}}}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(refusal, "no update is known by the id 999");
}

TEST_F(Updater, DownloadStagesAVerifiedPackageAndInstallPutsItInPlace) {
    runtime::Runtime runtime(1, 2);
    // The bound is 256 << 10 = 262144 bytes: the 200000-byte package fits and the 300000-byte one
    // further down does not. Here the settings are handed to the plug-in directly, so the context
    // carries none.
    const Plugin plugin = updater_plugin(
        runtime,
        {.max_package_bytes = 256 << 10, .settings = settings_, .ca_file = feed_->ca(), .executable = executable_});
    AppBuilder builder;
    builder.plugin(plugin);
    testing::FakePage page;
    App app(std::move(builder), Context{.identifier = "com.quillmere.vale", .version = running_version}, page.link);
    ASSERT_TRUE(app.start());
    const auto channel = [](int id) { return Json{{"__quillChannel", id}}; };

    const std::string bytes(200000, 'N');
    publish({.bytes = bytes});
    PluginCall calls;
    const Json rid = calls.run(plugin, "check", Json::object()).second["rid"];
    const auto [downloaded, nothing] = calls.run(plugin, "download", {{"rid", rid}, {"onEvent", channel(1)}});
    ASSERT_TRUE(downloaded) << nothing;
    EXPECT_EQ(nothing, nullptr);
    EXPECT_EQ(read_text(executable_), old_bytes_) << "a download alone installs nothing";
    EXPECT_FALSE(calls.messages->empty());

    // A second check of the same release gets an id of its own. Installing by that id is refused
    // although the same package is already staged, because staging belongs to the id that was
    // downloaded.
    const Json other = calls.run(plugin, "check", Json::object()).second["rid"];
    EXPECT_EQ(calls.run(plugin, "install", {{"rid", other}}),
              std::make_pair(false, Json("the update with the id " + other.dump() + " is not downloaded")));
    const auto [installed, answer] = calls.run(plugin, "install", {{"rid", rid}});
    ASSERT_TRUE(installed) << answer;
    EXPECT_EQ(read_text(executable_), bytes);
    // A single entry means the staged file did not stay beside the executable after the install.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "app"), fs::directory_iterator()), 1);
    EXPECT_FALSE(calls.run(plugin, "install", {{"rid", rid}}).first) << "a staged package is installed once";

    // A download that fails its signature or its bound stages nothing to install, and what
    // an earlier download staged is gone with it.
    write(executable_, old_bytes_);
    publish({.bytes = bytes});
    const Json earlier = calls.run(plugin, "check", Json::object()).second["rid"];
    ASSERT_TRUE(calls.run(plugin, "download", {{"rid", earlier}, {"onEvent", channel(3)}}).first);
    // The first release fails its signature; the second is properly signed but, at 300000 bytes,
    // exceeds the bound of 262144.
    for (const Release& release :
         {Release{.signed_bytes = "other bytes"}, Release{.bytes = std::string(300000, 'B')}}) {
        publish(release);
        const Json refused = calls.run(plugin, "check", Json::object()).second["rid"];
        const auto [ok, error] = calls.run(plugin, "download", {{"rid", refused}, {"onEvent", channel(2)}});
        EXPECT_FALSE(ok);
        EXPECT_NE(error.get<std::string>().find("the update was not installed"), std::string::npos) << error;
        EXPECT_FALSE(calls.run(plugin, "install", {{"rid", refused}}).first);
        expect_untouched();
    }
    EXPECT_FALSE(calls.run(plugin, "install", {{"rid", earlier}}).first);
    expect_untouched();
}

TEST_F(Updater, APackagePastItsBoundStopsAndLeavesTheExecutableAlone) {
    struct Case {
        const char* name;
        std::string route;
        std::uint64_t bound;
    };
    // The published file has 300000 bytes, well under 1 << 20 = 1048576, so in the first two cases
    // it is the route that overruns the bound. In the third the file itself does, against 64 << 10
    // = 65536.
    const Case cases[] = {
        {"endless body without a length", "endless", 1 << 20},
        {"1 TiB announced, then bytes without end", "oversized", 1 << 20},
        {"a signed package past the bound", "packages", 64 << 10},
    };
    for (const auto& [name, route, bound] : cases) {
        SCOPED_TRACE(name);
        publish({.bytes = std::string(300000, 'x'), .route = route});
        const auto found = check();
        ASSERT_TRUE(found && *found);
        // Set after the check, so the bound is aimed at the package. It stays in http_ for the
        // next round, whose check has to fetch only a small feed answer.
        http_.max_download_bytes = bound;
        const auto installed = install(**found);
        ASSERT_FALSE(installed);
        // The whole message is compared, so the address, the bound in bytes and the closing
        // statement are all part of what callers can rely on.
        EXPECT_EQ(installed.error(), "the download failed: " + (*found)->url + ": the answer is longer than " +
                                         std::to_string(bound) + " bytes; the update was not installed");
        expect_untouched();
    }
}

TEST_F(Updater, OffersNothingThatIsNotNewer) {
    // The running version itself, an older one and a pre-release of the running one, which ranks
    // below it.
    for (const char* version : {"0.2.19", "0.2.18", "0.2.19-rc.2"}) {
        publish({.version = version});
        const auto found = check();
        ASSERT_TRUE(found) << found.error();
        EXPECT_FALSE(*found) << version;
    }
    // With no feed file to serve, the check still succeeds and offers nothing; it does not count
    // as a failure.
    fs::remove(root_ / "feed" / "feed.json");
    const auto empty = check();
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_FALSE(*empty);

    // A newer version without a signature is an error already at the check, so it never becomes an
    // update that could be installed.
    write(root_ / "feed" / "feed.json", R"({"version":"0.2.20","url":"{{origin}}/packages/x"})");
    const auto unsigned_update = check();
    ASSERT_FALSE(unsigned_update);
    EXPECT_NE(unsigned_update.error().find("`signature` is missing"), std::string::npos);
}

// A feed answer nested far past any real one is refused like any answer that is not a feed;
// one nested within the limit comes back whole as the raw answer. The plug-in goes on
// answering after both.
TEST_F(Updater, AFeedNestedPastTheLimitIsRefusedAndTheNextCheckIsAnswered) {
    runtime::Runtime runtime(1, 2);
    const Plugin plugin =
        updater_plugin(runtime, {.settings = std::nullopt, .ca_file = feed_->ca(), .executable = executable_});
    AppBuilder builder;
    builder.plugin(plugin);
    Context context{.identifier = "com.quillmere.vale", .version = running_version};
    context.plugin_settings["updater"] = settings_;
    testing::FakePage page;
    App app(std::move(builder), context, page.link);
    ASSERT_TRUE(app.start());

    publish({});
    // Starts from a valid published feed, so the depth of the added member is the only thing that
    // can cause a refusal.
    Json feed = Json::parse(read_text(root_ / "feed" / "feed.json"));
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string members = feed.dump();
    // Drops the closing brace and appends one more member: {"a":1} with depth 2 becomes
    // {"a":1,"extra":[[]]}. The surrounding object adds a level, so depth 200 makes 201, still
    // within 256.
    const auto with_extra = [&](std::size_t depth) {
        return members.substr(0, members.size() - 1) + ",\"extra\":" + nested(depth) + "}";
    };
    PluginCall calls;
    write(root_ / "feed" / "feed.json", with_extra(100'000));
    const auto [deep_ok, refusal] = calls.run(plugin, "check", {{"timeout", 20000}});
    EXPECT_FALSE(deep_ok);
    EXPECT_NE(refusal.get<std::string>().find("nests deeper than 256 levels"), std::string::npos) << refusal;

    write(root_ / "feed" / "feed.json", with_extra(200));
    const auto [ok, update] = calls.run(plugin, "check", {{"timeout", 20000}});
    ASSERT_TRUE(ok) << update;
    // A compact dump adds no spaces, so it can be compared with the bracket string directly.
    EXPECT_EQ(update["rawJson"]["extra"].dump(), nested(200));
    EXPECT_EQ(update["rawJson"]["version"], "0.2.20");
}

TEST_F(Updater, RefusesAnUntrustedOrIncompleteUpdateAndLeavesTheExecutableAlone) {
    const auto other = MinisignKey::make(root_ / "keys", "other");
    struct Case {
        const char* name;
        Release release;
        const char* error;
    };
    // Each release departs from a good one in its content, signature, key, comment or delivery,
    // while its feed answer stays well formed. The check therefore offers it, and the refusal has
    // to come from the install. The 0.2.201 case shows that the version in the comment is compared
    // whole: 0.2.20 is only its beginning.
    const Case cases[] = {
        {"bad signature", {.signed_bytes = "other bytes"}, "does not match the file"},
        {"bad legacy signature", {.legacy = true, .signed_bytes = "other bytes"}, "does not match the file"},
        {"another key", {.signer = &other}, "signed with another key"},
        {"comment of an older release",
         {.comment = "version:0.2.18 file:quillmere-vale-0.2.20-linux-x86_64"},
         "for another release"},
        {"comment of another file",
         {.comment = "version:0.2.20 file:quillmere-vale-0.2.20-linux-aarch64"},
         "for another release"},
        {"comment with the version only as a prefix",
         {.comment = "version:0.2.201 file:quillmere-vale-0.2.20-linux-x86_64"},
         "for another release"},
        {"download cut short", {.bytes = std::string(200000, 'x'), .route = "truncated"}, "the download failed"},
    };
    for (const auto& [name, release, error] : cases) {
        SCOPED_TRACE(name);
        publish(release);
        const auto found = check();
        ASSERT_TRUE(found && *found);
        const auto installed = install(**found);
        ASSERT_FALSE(installed);
        EXPECT_NE(installed.error().find(error), std::string::npos) << installed.error();
        EXPECT_NE(installed.error().find("the update was not installed"), std::string::npos);
        expect_untouched();
    }

    // A signed older package offered again, whatever the feed claims of it.
    publish({.version = "0.2.18"});
    // Built by hand because check() would not offer an older version. The package and its
    // signature are genuine, so the refusal rests on the install's own version comparison.
    Update replay = {.version = "0.2.18",
                     .current_version = running_version,
                     .url = feed_->origin() + "/packages/quillmere-vale-0.2.18-linux-x86_64",
                     .signature = Json::parse(read_text(root_ / "feed" / "feed.json"))["signature"]};
    const auto replayed = install(replay);
    ASSERT_FALSE(replayed);
    EXPECT_NE(replayed.error().find("is not newer than the running 0.2.19"), std::string::npos);
    expect_untouched();

    // Without a built-in key nothing is trusted.
    publish({});
    // The check still finds the update with an empty key; it is the install that refuses it.
    settings_["pubkey"] = "";
    const auto keyless = install(*check().value());
    ASSERT_FALSE(keyless);
    EXPECT_NE(keyless.error().find("no update key"), std::string::npos);
    expect_untouched();
}

TEST_F(Updater, AnExecutableTheUserCannotReplaceIsAClearErrorAndStaysAsItWas) {
    publish({});
    // Fetched before the fork, so the child has only the install left to do.
    const Update update = *check().value();
    // As a user without write access to the executable's folder: root may write anywhere,
    // so root's run drops to nobody first.
    int ends[2];
    // The child is a separate process whose test failures would not reach this one, so it sends
    // its result back as text through a pipe.
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // The group is dropped before the user, since a process that has given up root may no
        // longer change its group.
        bool dropped = ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
        // When the tests run as an ordinary user, that user owns the folder, so its write
        // permission is removed instead. After a drop from root this call fails without harm: the
        // folder belongs to root, and mode 0755 already keeps others from writing.
        if (::geteuid() != 0 && dropped) ::chmod((root_ / "app").c_str(), 0555);
        const auto installed = dropped ? install(update) : std::expected<void, std::string>(std::unexpected("setuid"));
        // The child leaves through _exit after sending this, so it does not run TearDown, which
        // would delete the folder the parent still needs.
        const std::string text = installed ? "installed" : installed.error();
        (void)!::write(ends[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[512];
    // Reading ends only when every write end is closed, which is why the parent closed its own
    // copy first; otherwise this loop would wait forever.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    ::chmod((root_ / "app").c_str(), 0755);
    EXPECT_EQ(text, "cannot replace " + executable_.string() + ": Permission denied; the update was not installed");
    expect_untouched();
}

TEST_F(Updater, AKillDuringTheInstallLeavesTheOldOrTheNewExecutableNeverABrokenOne) {
    // Large enough that the download, the check and the sync take a while.
    std::string bytes(8 << 20, '\0');
    // Varied bytes make a gap or a misplaced block visible, which a constant fill would hide. For
    // i = 0 the byte is 0; for i = 1 the shift gives 324027, whose low eight bits are 187.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    publish({.bytes = bytes});
    const Update update = *check().value();

    // Only the parent returns from here. The child reports success as exit code 0 and skips the
    // fixture's cleanup by using _exit.
    const auto install_in_child = [&]() {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(install(update) ? 0 : 1);
        return child;
    };
    // Prepares the old executable outside the app folder and renames it into place, so the
    // executable is replaced whole. Files left in the app folder by killed installs are not
    // touched and pile up until the last install.
    const auto restore = [&] {
        write(root_ / "old", old_bytes_);
        fs::permissions(root_ / "old", fs::perms(0755));
        fs::rename(root_ / "old", executable_);
    };

    // The first install runs undisturbed. It proves that the update is good and measures the time
    // over which the kills are spread.
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(install_in_child(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(read_text(executable_), bytes);

    int old_seen = 0;
    int new_seen = 0;
    constexpr int kills = 16;
    // Runs 17 times, with the delay growing from nothing at i = 0 through 0.55 of the measured
    // time at i = 8 to 1.1 times it at i = 16.
    for (int i = 0; i <= kills; ++i) {
        restore();
        // A child that has already finished stays a zombie until waitpid collects it, so the kill
        // cannot reach an unrelated process that reused its id.
        const pid_t child = install_in_child();
        // Spread over the whole install, past its end for the last ones.
        std::this_thread::sleep_for(whole * i * 11 / (10 * kills));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Read only after the child has been collected, so nothing is still writing to the file.
        const std::string now = read_text(executable_);
        ASSERT_TRUE(now == old_bytes_ || now == bytes) << "kill " << i << " left " << now.size() << " bytes";
        EXPECT_TRUE((fs::status(executable_).permissions() & fs::perms::owner_exec) != fs::perms::none);
        (now == bytes ? new_seen : old_seen) += 1;
    }
    // The kill at i = 0 comes without any delay, so at least one round is expected to find the old
    // executable.
    EXPECT_GT(old_seen, 0);

    // The next install clears what the ended ones left beside the executable.
    restore();
    ASSERT_TRUE(install(update));
    EXPECT_EQ(read_text(executable_), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "app"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quill::shell
