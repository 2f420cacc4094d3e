/*
 * Checks the plugin that hands addresses and folders to the desktop's opener program. FakeOpener
 * writes a shell script that logs its arguments, the plugin is given that script's path, and call
 * runs one command and returns its recorded outcome. Because the program runs detached, tests that
 * expect a launch poll the log. Refusals are checked by their outcome, and the log later shows
 * that they started nothing.
 */
#include "platform/shell/opener_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake_page.h"

namespace quill::shell {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;

// A stand-in for xdg-open that records its argument count and each argument.
class FakeOpener {
public:
    FakeOpener() : dir_(fs::temp_directory_path() / ("opener-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        program_ = dir_ / "fake-opener";
        // One call appends its argument count and then a line for each argument, so a call with
        // one argument gives two lines. The temporary stream closes at the end of this statement,
        // which leaves the script complete before anything runs it.
        std::ofstream(program_) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '"
                                << log_path().string() << "'\n";
        fs::permissions(program_, fs::perms::owner_all);
    }
    ~FakeOpener() { fs::remove_all(dir_); }

    const fs::path& dir() const { return dir_; }
    std::string program() const { return program_.string(); }
    fs::path log_path() const { return dir_ / "calls.log"; }

    // Waits until the opener has recorded `lines` lines (it runs detached) and returns them.
    std::vector<std::string> wait_for_lines(std::size_t lines) const {
        std::vector<std::string> read;
        // Gives up after 500 rounds of 20 ms, about ten seconds, and returns what is there, so a
        // missing launch fails the comparison instead of hanging. The whole log is read anew in
        // each round, so surplus lines show up too.
        for (int attempt = 0; attempt < 500 && read.size() < lines; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            read.clear();
            std::ifstream log(log_path());
            for (std::string line; std::getline(log, line);) read.push_back(line);
        }
        return read;
    }

private:
    fs::path dir_;
    fs::path program_;
};

// The scope the window's page gets for the opener family.
const ScopeSet page_scope{
    .allow = {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}, .deny = {}};

// Expects handle to claim the command, so it does not suit names the plugin leaves alone. The
// outcome is read right after handle returns, which means the answer must not wait for the
// detached program.
Outcome call(const Plugin& plugin, const std::string& name, Json args, ScopeSet scope = page_scope) {
    auto outcome = std::make_shared<Outcome>();
    CommandCall command{.name = name,
                        .args = std::move(args),
                        .resolver = testing::recording_resolver(outcome),
                        .origin = {},
                        .open_channel = {},
                        .scope = std::move(scope)};
    EXPECT_TRUE(plugin.handle(command));
    return *outcome;
}

TEST(Opener, HandsTheAddressOverAsOneArgumentWithoutAShell) {
    FakeOpener opener;
    const auto plugin = opener_plugin(opener.program());
    // A shell would split this at the space, the ';' and the '&' and would run the substitutions.
    // The log must show one argument, unchanged, and no file made by the touch.
    const std::string address = "https://example.com/a b?q=1;touch pwned&x=$(id)`id`";
    const auto outcome = call(plugin, "open_url", {{"url", address}});
    ASSERT_TRUE(outcome.ok) << outcome.value;
    EXPECT_EQ(opener.wait_for_lines(2), (std::vector<std::string>{"1", address}));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST(Opener, RefusesAddressesOutsideItsSchemesAndANamedApplication) {
    FakeOpener opener;
    const auto plugin = opener_plugin(opener.program());
    struct Case {
        Json args;
        std::string refusal;
    };
    // "https:example.com" fails for want of the slashes, and the upper-case scheme does not match
    // the lower-case patterns. In the last case the address alone would be allowed; naming an
    // application is what gets it refused.
    const std::vector<Case> cases{
        {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        {{{"url", "ftp://example.com/"}}, "Not allowed to open url ftp://example.com/"},
        {{{"url", "HTTPS://example.com/"}}, "Not allowed to open url HTTPS://example.com/"},
        {{{"url", "https:example.com"}}, "Not allowed to open url https:example.com"},
        {{{"url", "/usr/bin/xterm"}}, "Not allowed to open url /usr/bin/xterm"},
        {{{"url", "https://example.com/"}, {"with", "firefox"}},
         "Not allowed to open url https://example.com/ with firefox"},
    };
    for (const auto& c : cases) {
        const auto outcome = call(plugin, "open_url", c.args);
        EXPECT_FALSE(outcome.ok) << c.args;
        EXPECT_EQ(outcome.value, c.refusal);
    }
    EXPECT_FALSE(call(plugin, "open_url", Json::object()).ok);
    EXPECT_FALSE(call(plugin, "open_url", {{"url", 5}}).ok);
    // The scope decides: none opens nothing, and a denial outweighs an allowance.
    EXPECT_FALSE(call(plugin, "open_url", {{"url", "https://example.com/"}}, {}).ok);
    const ScopeSet denying{.allow = page_scope.allow, .deny = {{{"url", "https://example.com/*"}}}};
    EXPECT_FALSE(call(plugin, "open_url", {{"url", "https://example.com/x"}}, denying).ok);

    // One allowed call afterwards: its line must be the only one the opener ever wrote.
    ASSERT_TRUE(call(plugin, "open_url", {{"url", "mailto:a@example.com"}}).ok);
    EXPECT_EQ(opener.wait_for_lines(2), (std::vector<std::string>{"1", "mailto:a@example.com"}));
}

TEST(Opener, RevealShowsTheContainingFolderOrTheRootItselfAndNeverTheItem) {
    FakeOpener opener;
    const auto folder = opener.dir() / "backups";
    const auto elsewhere = opener.dir() / "elsewhere";
    // The plugin is built before `folder` exists, and "/nowhere" is listed beside it, so a root
    // that is missing at first or for good must not spoil the others.
    const auto plugin = opener_plugin(opener.program(), [folder] { return std::vector<fs::path>{folder, "/nowhere"}; });
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    const auto item = folder / "backup.json";
    std::ofstream(item) << "{}";
    std::ofstream(elsewhere / "secret.txt") << "x";
    // The link lies inside an allowed root but points out of it. It is refused below, so the place
    // a path really leads to decides; the case with ".." tests the same rule.
    fs::create_symlink(elsewhere / "secret.txt", folder / "link.txt");

    // A path that does not exist or is relative gets its own message, before any question of
    // permission. The errors quote the path as the caller wrote it, not its resolved form.
    const std::pair<Json, std::string> refused[] = {
        {{{"paths", {"relative/backup.json"}}}, "path does not exist: relative/backup.json"},
        {{{"paths", {(folder / "gone").string()}}}, "path does not exist: " + (folder / "gone").string()},
        {{{"paths", {"/etc/hosts"}}}, "Not allowed to reveal /etc/hosts"},
        {{{"paths", {(elsewhere / "secret.txt").string()}}},
         "Not allowed to reveal " + (elsewhere / "secret.txt").string()},
        {{{"paths", {(folder / "link.txt").string()}}}, "Not allowed to reveal " + (folder / "link.txt").string()},
        {{{"paths", {(folder / "../elsewhere/secret.txt").string()}}},
         "Not allowed to reveal " + (folder / "../elsewhere/secret.txt").string()},
        // One refused path reveals nothing, not even the allowed one before it.
        {{{"paths", {item.string(), "/etc/hosts"}}}, "Not allowed to reveal /etc/hosts"},
    };
    for (const auto& [args, error] : refused) {
        const auto outcome = call(plugin, "reveal_item_in_dir", args);
        EXPECT_FALSE(outcome.ok) << args;
        EXPECT_EQ(outcome.value, error) << args;
    }
    // An empty list, a string in place of a list, no paths at all, and a path with a NUL after a
    // real file's name. Cut at the NUL, that last one would look like the allowed item.
    for (const Json& args : {Json{{"paths", Json::array()}}, Json{{"paths", item.string()}}, Json::object(),
                             Json{{"paths", {item.string() + std::string("\0x", 2)}}}}) {
        EXPECT_FALSE(call(plugin, "reveal_item_in_dir", args).ok) << args;
    }
    // Without the function that supplies roots nothing may be revealed, not even an existing file.
    EXPECT_FALSE(call(opener_plugin(opener.program()), "reveal_item_in_dir", {{"paths", {item.string()}}}).ok);

    const auto outcome = call(plugin, "reveal_item_in_dir", {{"paths", {item.string()}}});
    ASSERT_TRUE(outcome.ok) << outcome.value;
    // The item's parent folder is what gets opened. These are the log's first lines, so none of
    // the refusals above started the program.
    EXPECT_EQ(opener.wait_for_lines(2), (std::vector<std::string>{"1", folder.string()}));
    // A root itself is shown as it is, not the folder above it.
    ASSERT_TRUE(call(plugin, "reveal_item_in_dir", {{"paths", {folder.string()}}}).ok);
    // The log is appended to, so the four lines are the earlier call's two followed by this one's.
    EXPECT_EQ(opener.wait_for_lines(4), (std::vector<std::string>{"1", folder.string(), "1", folder.string()}));
}

TEST(Opener, LeavesOtherCommandsToTheNotFoundError) {
    const auto plugin = opener_plugin("/nonexistent");
    CommandCall command{.name = "open_path",
                        .args = Json::object(),
                        .resolver = testing::recording_resolver(std::make_shared<Outcome>()),
                        .origin = {},
                        .open_channel = {}};
    // handle returns false for a name it does not know, which lets its caller report the command
    // as not found. The call helper is bypassed because it expects true.
    EXPECT_FALSE(plugin.handle(command));
}

}  // namespace
}  // namespace quill::shell
