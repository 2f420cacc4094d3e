// The table built into the executable, checked over every command of every family the
// page may reach.
#include "config/permission_table.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

#include "config/tools/permission_catalogue.h"
#include "platform/shell/opener_plugin.h"
#include "platform/shell/permission_gate.h"
#include "platform/shell/router.h"

namespace quill::config {
namespace {

constexpr const char* own_page = "vale://localhost/index.html";
// The origin the grants are meant for: our own page, in the main frame, in the window main. Each
// of the strangers further down differs from it in one of these.
const shell::CallOrigin main_window{.url = own_page, .main_frame = true, .window = "main"};

// 27 of the 40 commands the manifests name. The app_update_apply, maintain and run commands of
// tollan are absent, so the page is refused them.
const std::set<std::string> granted_to_main{
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:process|restart",
    "plugin:tollan|app_update_check",
    "plugin:tollan|app_update_mode",
    "plugin:tollan|auth_status",
    "plugin:tollan|cancel_login",
    "plugin:tollan|codex_models",
    "plugin:tollan|info",
    "plugin:tollan|install",
    "plugin:tollan|login",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|download_and_install",
    "plugin:updater|install",
};

// Every command named by the manifests, granted or not.
std::vector<std::string> every_command() {
    const auto manifests = read_manifests(QUILL_PERMISSION_MANIFESTS);
    EXPECT_TRUE(manifests) << manifests.error();
    // A set, so a command that several permissions allow counts once.
    std::set<std::string> names;
    for (const auto& manifest : *manifests) {
        for (const auto& permission : manifest.permissions) {
            for (const auto& command : permission.allow) names.insert("plugin:" + manifest.family + "|" + command);
        }
    }
    return {names.begin(), names.end()};
}

TEST(BuiltinPermissions, TheWindowMainGetsExactlyItsGrants) {
    const auto table = permission_table();
    const auto commands = every_command();
    // A command added to a manifest fails here first, which forces a decision on whether
    // granted_to_main should hold it.
    ASSERT_EQ(commands.size(), 40u);
    std::set<std::string> admitted;
    for (const auto& name : commands) {
        const auto verdict = shell::admit_call(table, name, main_window);
        if (verdict) {
            admitted.insert(name);
        } else {
            EXPECT_EQ(verdict.error(), "Command " + name + " not allowed by ACL");
        }
    }
    EXPECT_EQ(admitted, granted_to_main);
    // Refusals come from the absence of a grant, not from a deny entry.
    EXPECT_TRUE(table.denied.empty());
    // Application commands, which have no plugin prefix, need no grant; this is why
    // quill_fs_exists is admitted in the next test without being listed.
    EXPECT_FALSE(table.app_commands_governed);
}

TEST(BuiltinPermissions, NoGrantReachesAnotherWindowAFrameOrAnOutsidePage) {
    const auto table = permission_table();
    const std::vector<shell::CallOrigin> strangers{
        {.url = own_page, .main_frame = true, .window = "main-2"},
        {.url = own_page, .main_frame = false, .window = "main"},
        {.url = "http://localhost:1420/", .main_frame = true, .window = "main"},
        {.url = "https://quillmere-vale.invalid/", .main_frame = true, .window = "main"},
    };
    for (const auto& origin : strangers) {
        for (const auto& name : granted_to_main) EXPECT_FALSE(shell::admit_call(table, name, origin)) << name;
    }
    EXPECT_TRUE(shell::admit_call(table, "quill_fs_exists", main_window));
    // Starts at the second stranger: main-2 showing our own page is not part of this check, which
    // covers a frame and foreign pages.
    for (const auto& origin : std::span(strangers).subspan(1)) {
        EXPECT_FALSE(shell::admit_call(table, "quill_fs_exists", origin)) << origin.url;
    }
    // No command, an empty command, a family without grants, and a granted name with a further
    // part: a name has to match as a whole.
    for (const auto* name : {"plugin:tollan", "plugin:tollan|", "plugin:window|close", "plugin:tollan|info|x"}) {
        EXPECT_FALSE(shell::admit_call(table, name, main_window)) << name;
    }
}

TEST(BuiltinPermissions, OpenerOpensMailTelephoneAndWebAddressesOnly) {
    // /bin/true exits at once with success, so an admitted address opens nothing during the test.
    shell::Router router({shell::opener_plugin("/bin/true")}, {}, {nullptr, {}}, permission_table());
    const auto open = [&](shell::Json args) {
        shell::Json answer;
        bool ok = false;
        // The resolver writes to locals by reference, so this helper relies on open_url answering
        // before dispatch returns.
        router.dispatch("plugin:opener|open_url", std::move(args), main_window,
                        shell::Resolver([&](bool settled_ok, shell::Json value) {
                            ok = settled_ok;
                            answer = std::move(value);
                        }));
        // Null stands for success, and a refusal comes back as its error text.
        return ok ? shell::Json(nullptr) : answer;
    };
    for (const auto* url : {"https://example.com/a?b=1", "http://localhost:8080/", "mailto:learner@example.com",
                            "tel:+81-3-0000-0000", "https://"}) {
        EXPECT_EQ(open({{"url", url}}), nullptr) << url;
    }
    // Capital letters in the scheme, a leading space or missing slashes are enough for a refusal.
    for (const auto* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "HTTPS://example.com/",
                            "https:example.com", "data:text/html,x", "vale://localhost/index.html", " https://x/",
                            "/usr/bin/xterm", ""}) {
        EXPECT_EQ(open({{"url", url}}), std::string("Not allowed to open url ") + url);
    }
    // The address alone would pass; naming a program to open it with gets it refused, and the text
    // then names the program too.
    EXPECT_EQ(open({{"url", "https://example.com/"}, {"with", "firefox"}}),
              "Not allowed to open url https://example.com/ with firefox");
}

}  // namespace
}  // namespace quill::config
