#pragma once
// Which commands of the shell's core and of its plug-ins a page may call. The table is
// constant data built into the executable from the capability files; the gate looks
// every call up in it before the command runs.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::shell {

// The page a call came from: one of the shell's own pages, or another address.
struct CallSource {
    bool local = false;
    std::string url;  // the page's address
};

// Grants for pages of the shell's own content when `remote_url` is empty; otherwise for
// other pages whose whole address matches the pattern.
struct GrantContext {
    std::string remote_url;

    bool operator==(const GrantContext&) const = default;
};

struct CommandGrant {
    GrantContext context;
    std::vector<std::string> windows;   // label patterns
    std::vector<std::string> webviews;  // label patterns

    bool operator==(const CommandGrant&) const = default;
};

// What a command that honours scopes may act on; the meaning of an entry is the command's.
struct ScopeSet {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;

    bool operator==(const ScopeSet&) const = default;
};

struct PermissionTable {
    // Full command name ("plugin:tollan|info") -> its grants.
    std::map<std::string, std::vector<CommandGrant>> allowed;
    // A denial outweighs every grant of the name for the same origin.
    std::map<std::string, std::vector<CommandGrant>> denied;
    // Family name -> the scope that applies to every command of the family.
    std::map<std::string, ScopeSet> family_scopes;
    // While off, the application's own commands pass from the shell's own pages.
    bool app_commands_governed = false;

    bool operator==(const PermissionTable&) const = default;
};

// Who is calling: the labels of the calling window and web view, and the page.
struct Caller {
    std::string window;
    std::string webview;
    CallSource source;
};

// `*` any run of characters, `?` one character, `[...]` one character of a class
// (`[!...]` or `[^...]` for the complement, `a-z` ranges); anything else only itself.
bool label_matches(std::string_view pattern, std::string_view label);

// `*` matches any run of characters (`/` and `:` included); everything else, letters in
// their case, only itself; the pattern must cover the whole address.
bool address_matches(std::string_view pattern, std::string_view address);

// The name's grants that apply to the caller, or nullopt when the call is refused.
std::optional<std::vector<CommandGrant>> look_up_access(const PermissionTable& table, std::string_view name,
                                                        const Caller& caller);

// The scope a granted call of `family` may act on (empty when the family has none).
ScopeSet family_scope(const PermissionTable& table, std::string_view family);

// The union of two tables' grants and scopes; a test build adds its own families this way.
PermissionTable merge(PermissionTable base, const PermissionTable& added);

}  // namespace quill::shell
