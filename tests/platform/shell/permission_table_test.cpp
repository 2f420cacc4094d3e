/*
 * Checks the permission table and the gate in front of it against cases built in memory. The tests
 * climb from label and address patterns to look_up_access, which weighs grants against denials for
 * a Caller, then to admit_call, which takes a CallOrigin and gives an error text on refusal. The
 * last test covers merge and family_scope. No table is shared between tests, so their order does
 * not matter.
 */
#include "platform/shell/permission_table.h"

#include <gtest/gtest.h>

#include "platform/shell/permission_gate.h"

namespace quill::shell {
namespace {

constexpr const char* own_page = "vale://localhost/index.html";

// The context stays empty, which ties the grant to the application's own pages: below, a remote
// caller from window "main" is refused plugin:tollan|info although its label fits.
CommandGrant local_grant(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
    return {.context = {}, .windows = std::move(windows), .webviews = std::move(webviews)};
}

TEST(PermissionTable, LabelPatterns) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    // A pattern must cover the whole label, and case counts. A `]` straight after the opening
    // bracket is a member of the set, so "[]]x" matches "]x"; a bracket that is never closed
    // stands for itself, so "[main" matches "[main" but not "main". "*a*a*a*a" needs four a's and
    // "banana" has three.
    const std::vector<Case> cases{
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "Main", false},
        {"main", "", false},
        {"*", "", true},
        {"m*", "main", true},
        {"*n", "main", true},
        {"m*x", "main", false},
        {"ma?n", "main", true},
        {"ma?n", "man", false},
        {"[lm]ain", "main", true},
        {"[!m]ain", "main", false},
        {"[^m]ain", "rain", true},
        {"[a-c]ain", "main", false},
        {"[k-n]ain", "main", true},
        {"[]]x", "]x", true},
        {"[main", "[main", true},
        {"[main", "main", false},
        {"*a*a*", "banana", true},
        {"*a*a*a*a", "banana", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " ~ " << c.label;
}

TEST(PermissionTable, AddressPatternsTreatOnlyTheStarAsWild) {
    EXPECT_TRUE(address_matches("https://*", "https://example.com/a?b=1:2"));
    // The star also matches nothing, so the bare prefix is enough.
    EXPECT_TRUE(address_matches("https://*", "https://"));
    EXPECT_FALSE(address_matches("https://*", "HTTPS://example.com/"));
    EXPECT_FALSE(address_matches("https://*", "https:example.com"));
    EXPECT_FALSE(address_matches("https://*", " https://example.com"));
    // A question mark and brackets are plain characters here, unlike in label patterns; in an
    // address a `?` begins the query.
    EXPECT_TRUE(address_matches("https://?", "https://?"));
    EXPECT_FALSE(address_matches("https://?", "https://a"));
    EXPECT_FALSE(address_matches("https://[a]", "https://a"));
}

TEST(PermissionTable, LookUpGrantsOnlyAMatchingOriginAndLabel) {
    PermissionTable table;
    table.allowed["plugin:tollan|info"] = {local_grant({"main"})};
    // Either list is enough. main_page gets in by webview "main" though its window does not fit
    // "setup-*", and window "setup-1" gets in with webview "x".
    table.allowed["plugin:tollan|install"] = {local_grant({"setup-*"}, {"main"})};
    table.allowed["plugin:site|read"] = {
        {.context = {.remote_url = "https://quillmere.example/*"}, .windows = {"main"}, .webviews = {}}};
    // The denial names no window at all: it refuses by origin alone.
    table.allowed["plugin:tollan|run"] = {local_grant({"main"})};
    // The denial outweighs the grant above: main_page fits both and is refused.
    table.denied["plugin:tollan|run"] = {local_grant({})};

    const Caller main_page{.window = "main", .webview = "main", .source = {.local = true, .url = own_page}};
    const Caller other_window{.window = "help", .webview = "help", .source = {.local = true, .url = own_page}};
    const Caller outside{
        .window = "main", .webview = "main", .source = {.local = false, .url = "https://quillmere.example/x"}};
    const Caller elsewhere{
        .window = "main", .webview = "main", .source = {.local = false, .url = "https://evil.example/x"}};

    struct Case {
        const char* name;
        Caller caller;
        bool granted;
    };
    const std::vector<Case> cases{
        {"plugin:tollan|info", main_page, true},
        {"plugin:tollan|info", other_window, false},
        {"plugin:tollan|info", outside, false},
        {"plugin:tollan|install", main_page, true},
        {"plugin:tollan|install",
         {.window = "setup-1", .webview = "x", .source = {.local = true, .url = own_page}},
         true},
        {"plugin:tollan|install", other_window, false},
        {"plugin:site|read", outside, true},
        {"plugin:site|read", elsewhere, false},
        {"plugin:site|read", main_page, false},
        {"plugin:tollan|run", main_page, false},
        {"plugin:tollan|missing", main_page, false},
        {"plugin:tollan", main_page, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(look_up_access(table, c.name, c.caller).has_value(), c.granted)
            << c.name << " for " << c.caller.window;
    }
    // A successful lookup hands back the matching grants themselves, not just a yes.
    EXPECT_EQ(look_up_access(table, "plugin:tollan|info", main_page), std::vector{local_grant({"main"})});
}

TEST(PermissionGate, HoldsPluginCommandsToTheTableAndAppCommandsToOwnPages) {
    PermissionTable table;
    table.allowed["plugin:tollan|info"] = {local_grant({"main"})};
    struct Case {
        const char* name;
        CallOrigin origin;
        bool admitted;
    };
    const std::vector<Case> cases{
        {"plugin:tollan|info", {.url = own_page, .main_frame = true, .window = "main"}, true},
        {"plugin:tollan|info", {.url = own_page, .main_frame = false, .window = "main"}, false},
        {"plugin:tollan|info", {.url = "http://127.0.0.1:1420/", .main_frame = true, .window = "main"}, false},
        {"plugin:tollan|maintain", {.url = own_page, .main_frame = true, .window = "main"}, false},
        {"quill_fs_exists", {.url = own_page, .main_frame = true, .window = "main"}, true},
        {"quill_fs_exists", {.url = "vale://localhost", .main_frame = true, .window = "any"}, true},
        {"quill_fs_exists", {.url = own_page, .main_frame = false, .window = "main"}, false},
        {"quill_fs_exists", {.url = "https://example.com/", .main_frame = true, .window = "main"}, false},
        {"quill_fs_exists", {.url = "vale://localhost.example.com/", .main_frame = true, .window = "main"}, false},
        {"quill_fs_exists", {.url = "", .main_frame = true, .window = "main"}, false},
    };
    for (const auto& c : cases) {
        const auto admitted = admit_call(table, c.name, c.origin);
        EXPECT_EQ(admitted.has_value(), c.admitted) << c.name << " from " << c.origin.url;
        // error() may be read only when there is no value, so the message is checked on refusals
        // alone.
        if (!admitted) {
            EXPECT_EQ(admitted.error(), "Command " + std::string(c.name) + " not allowed by ACL");
        }
    }

    // Once the application's commands are governed, even the own page needs a grant.
    table.app_commands_governed = true;
    // This same call was admitted in the cases above; only the flag has changed, and the entry
    // added next lets it through again.
    EXPECT_FALSE(admit_call(table, "quill_fs_exists", {.url = own_page, .main_frame = true, .window = "main"}));
    table.allowed["quill_fs_exists"] = {local_grant({"main"})};
    EXPECT_TRUE(admit_call(table, "quill_fs_exists", {.url = own_page, .main_frame = true, .window = "main"}));
}

TEST(PermissionTable, MergeAddsGrantsAndScopesWithoutRepeats) {
    PermissionTable base;
    base.allowed["plugin:app|version"] = {local_grant({"main"})};
    base.family_scopes["opener"] = {.allow = {Json{{"url", "https://*"}}}, .deny = {}};
    PermissionTable added;
    added.allowed["plugin:app|version"] = {local_grant({"main"}), local_grant({"test"})};
    added.allowed["plugin:automation|emit"] = {local_grant({"main"})};
    added.family_scopes["opener"] = {.allow = {Json{{"url", "https://*"}}, Json{{"url", "tel:*"}}}, .deny = {}};

    const auto merged = merge(base, added);
    // The order counts in this comparison: base entries come first, the repeated "main" grant
    // appears once, and "test" follows.
    EXPECT_EQ(merged.allowed.at("plugin:app|version"), (std::vector{local_grant({"main"}), local_grant({"test"})}));
    EXPECT_TRUE(merged.allowed.contains("plugin:automation|emit"));
    EXPECT_EQ(family_scope(merged, "opener").allow, (std::vector<Json>{{{"url", "https://*"}}, {{"url", "tel:*"}}}));
    // A family without scopes gives an empty set rather than a failure.
    EXPECT_EQ(family_scope(merged, "process"), ScopeSet{});
}

}  // namespace
}  // namespace quill::shell
