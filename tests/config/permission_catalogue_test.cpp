/*
 * Tests how permission manifests and capabilities are resolved into a table that tells whether a
 * page may call a command. Manifests name commands, scopes and sets; a capability grants
 * permissions to windows; resolve joins the two, and look_up_access asks the result. The tollan
 * tests read the manifest folder, the others use small manifests written inline.
 */
#include "config/tools/permission_catalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace quill::config {
namespace {

const std::filesystem::path manifest_folder = QUILL_PERMISSION_MANIFESTS;

Manifest tollan_manifest() {
    auto manifests = read_manifests(manifest_folder);
    EXPECT_TRUE(manifests) << manifests.error();
    // The projection compares the family member alone. The manifest is returned as a copy because
    // manifests ends with this function.
    const auto tollan = std::ranges::find(*manifests, "tollan", &Manifest::family);
    EXPECT_NE(tollan, manifests->end());
    return *tollan;
}

// The tollan commands that the window main may call under `permissions`.
std::set<std::string> granted(const std::vector<std::string>& permissions) {
    // The capability lists no remote address, so its grants apply to the local page described
    // below.
    const auto capability = read_capability(
        nlohmann::json{{"identifier", "test"}, {"windows", {"main"}}, {"permissions", permissions}}.dump());
    EXPECT_TRUE(capability) << capability.error();
    const auto table = resolve({tollan_manifest()}, {*capability});
    EXPECT_TRUE(table) << table.error();
    const shell::Caller main_page{
        .window = "main", .webview = "main", .source = {.local = true, .url = "vale://localhost/"}};
    std::set<std::string> commands;
    // A command missing from this list would not show up in the result; the count of 22
    // permissions in the next test would reveal a new one.
    for (const auto* command : {"app_update_apply", "app_update_check", "app_update_mode", "auth_status",
                                "cancel_login", "codex_models", "info", "install", "login", "maintain", "run"}) {
        if (look_up_access(*table, std::string("plugin:tollan|") + command, main_page)) commands.insert(command);
    }
    return commands;
}

TEST(TollanPermissions, EveryCommandHasOneAllowAndOneDenyPermissionOfItsOwn) {
    const auto manifest = tollan_manifest();
    ASSERT_EQ(manifest.permissions.size(), 22u);
    // The 11 allow permissions come first and the 11 deny permissions follow in the same command
    // order, so entry 0 pairs with 11 and entry 10 with 21.
    for (std::size_t i = 0; i < 11; ++i) {
        const auto& allow = manifest.permissions[i];
        const auto& deny = manifest.permissions[i + 11];
        ASSERT_EQ(allow.allow.size(), 1u) << allow.identifier;
        EXPECT_TRUE(allow.deny.empty()) << allow.identifier;
        ASSERT_EQ(deny.deny.size(), 1u) << deny.identifier;
        EXPECT_TRUE(deny.allow.empty()) << deny.identifier;
        EXPECT_EQ(allow.allow.front(), deny.deny.front());
        // Commands use underscores and permission identifiers use dashes: app_update_apply gives
        // allow-app-update-apply.
        std::string dashed = allow.allow.front();
        std::ranges::replace(dashed, '_', '-');
        EXPECT_EQ(allow.identifier, "allow-" + dashed);
        EXPECT_EQ(deny.identifier, "deny-" + dashed);
    }
    EXPECT_EQ(manifest.permissions.front().identifier, "allow-app-update-apply");
    EXPECT_EQ(manifest.permissions.back().identifier, "deny-run");
}

TEST(TollanPermissions, SetsGrantExactlyTheirCommands) {
    using Commands = std::set<std::string>;
    // Reporting, managing and run split the 11 commands as 5, 5 and 1, with no overlap.
    const Commands reporting{"info", "auth_status", "codex_models", "app_update_mode", "app_update_check"};
    const Commands managing{"install", "login", "cancel_login", "maintain", "app_update_apply"};
    struct Case {
        std::vector<std::string> permissions;
        Commands granted;
    };
    // Permissions add up, but a deny beats an allow, whether that came singly or from a set:
    // tollan:manage with tollan:deny-install leaves four of the five managing commands.
    const std::vector<Case> cases{
        {{"tollan:default"}, reporting},
        {{"tollan:manage"}, managing},
        {{"tollan:jobs"}, {"run"}},
        {{"tollan:default", "tollan:jobs"},
         [&] {
             auto all = reporting;
             all.insert("run");
             return all;
         }()},
        {{"tollan:allow-install", "tollan:deny-install"}, {}},
        {{"tollan:manage", "tollan:deny-install"}, {"login", "cancel_login", "maintain", "app_update_apply"}},
        {{"tollan:default", "tollan:allow-install", "tollan:allow-login", "tollan:allow-cancel-login"},
         {"info", "auth_status", "codex_models", "app_update_mode", "app_update_check", "install", "login",
          "cancel_login"}},
    };
    for (const auto& c : cases) EXPECT_EQ(granted(c.permissions), c.granted) << nlohmann::json(c.permissions);
}

TEST(PermissionCatalogue, RefusesWhatItCannotResolve) {
    // The set refers to allow-b, but the manifest has no command b.
    EXPECT_FALSE(
        read_manifest("x", R"({"commands":["a"],"sets":[{"identifier":"default","permissions":["allow-b"]}]})"));
    // A set may not take the name allow-a, which command a already generates.
    EXPECT_FALSE(read_manifest("x", R"({"commands":["a"],"sets":[{"identifier":"allow-a","permissions":[]}]})"));
    // Both names turn into allow-a-b, so their permissions would collide.
    EXPECT_FALSE(read_manifest("x", R"({"commands":["a_b","a-b"]})"));
    EXPECT_FALSE(read_manifest("x", R"({"commands":"a"})"));
    EXPECT_FALSE(read_manifest("x", "not json"));
    // This capability lacks windows, and the next one an identifier.
    EXPECT_FALSE(read_capability(R"({"identifier":"c","permissions":["x:default"]})"));
    EXPECT_FALSE(read_capability(R"({"windows":["main"],"permissions":[]})"));

    const auto manifest = read_manifest("x", R"({"commands":["a"]})");
    ASSERT_TRUE(manifest) << manifest.error();
    // Each of these reads as a valid capability and fails only in resolve: unknown family, unknown
    // command, a set the manifest lacks, no family, no permission name.
    for (const auto* reference : {"y:allow-a", "x:allow-b", "x:default", "allow-a", "x"}) {
        const auto capability = read_capability(
            nlohmann::json{{"identifier", "c"}, {"windows", {"main"}}, {"permissions", {reference}}}.dump());
        ASSERT_TRUE(capability) << capability.error();
        EXPECT_FALSE(resolve({*manifest}, {*capability})) << reference;
    }
}

TEST(PermissionCatalogue, ScopePermissionsScopeTheWholeFamilyAndRemoteCapabilitiesGrantOutsidePages) {
    const auto manifest = read_manifest("opener", R"({
        "commands": ["open_url"],
        "scopes": [{"identifier": "allow-web", "allow": [{"url": "https://*"}], "deny": [{"url": "https://bad/*"}]}],
        "sets": [{"identifier": "default", "permissions": ["allow-open-url", "allow-web"]}]})");
    ASSERT_TRUE(manifest) << manifest.error();
    const auto capability = read_capability(
        R"({"identifier": "site", "windows": ["main"], "remote": ["https://quillmere.example/*"], "permissions": ["opener:default"]})");
    ASSERT_TRUE(capability) << capability.error();
    const auto table = resolve({*manifest}, {*capability});
    ASSERT_TRUE(table) << table.error();

    // allow-web names no command; as a member of the default set it gives the opener family its
    // addresses, while allow-open-url grants the command.
    EXPECT_EQ(shell::family_scope(*table, "opener"),
              (shell::ScopeSet{.allow = {{{"url", "https://*"}}}, .deny = {{{"url", "https://bad/*"}}}}));
    const auto caller = [](bool local, const char* url) {
        return shell::Caller{.window = "main", .webview = "main", .source = {.local = local, .url = url}};
    };
    EXPECT_TRUE(look_up_access(*table, "plugin:opener|open_url", caller(false, "https://quillmere.example/a")));
    EXPECT_FALSE(look_up_access(*table, "plugin:opener|open_url", caller(false, "https://other.example/a")));
    // A capability that lists remote addresses does not admit the application's own page as well.
    EXPECT_FALSE(look_up_access(*table, "plugin:opener|open_url", caller(true, "vale://localhost/index.html")));
}

}  // namespace
}  // namespace quill::config
