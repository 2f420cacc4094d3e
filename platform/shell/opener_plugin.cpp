#include "opener_plugin.h"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/runtime/process.h"
#include "registry.h"

namespace quill::shell {

namespace {

// A scope entry {"url": pattern} names no application, so it matches only a call that
// gives none.
bool entry_matches(const Json& entry, const std::string& address, bool names_app) {
    const auto pattern = entry.is_object() ? entry.find("url") : entry.end();
    return !names_app && pattern != entry.end() && pattern->is_string() &&
           address_matches(pattern->get_ref<const std::string&>(), address);
}

// The scope comes from the permission table: a denial wins, and nothing is open without an allowance.
bool scope_allows(const ScopeSet& scope, const std::string& address, bool names_app) {
    const auto matches = [&](const Json& entry) { return entry_matches(entry, address, names_app); };
    return std::ranges::none_of(scope.deny, matches) && std::ranges::any_of(scope.allow, matches);
}

// A NUL would cut the path short at the system call.
bool is_path_text(const Json& path) {
    return path.is_string() && path.get_ref<const std::string&>().find('\0') == std::string::npos;
}

// A list of one or more paths.
struct PathList {
    std::string_view key;
    using Value = std::vector<std::string>;
};

ArgumentResult<std::vector<std::string>> read_argument(const ArgumentSource& source, PathList argument) {
    const Json* value = find_argument(source, argument.key);
    if (!value) return missing_argument(source, argument.key);
    if (!value->is_array() || value->empty() || !std::ranges::all_of(*value, is_path_text)) {
        return wrong_argument(source, argument.key, "a list of paths", *value);
    }
    return value->get<std::vector<std::string>>();
}

// `with` names an application to open the address in; any value but null names one.
std::expected<void, std::string> open_url(const std::string& program, const std::string& address,
                                          const std::optional<Json>& with, const ScopeSet& scope) {
    if (!scope_allows(scope, address, with.has_value())) {
        std::string refusal = "Not allowed to open url " + address;
        if (with) refusal += " with " + (with->is_string() ? with->get<std::string>() : with->dump());
        return std::unexpected(refusal);
    }
    return runtime::spawn_detached(program, {address});
}

enum class Placement { outside, inside, root };

// Where the item, its links followed, lies among the roots (theirs followed too).
Placement placement(const std::filesystem::path& item, const RevealRoots& reveal_roots) {
    namespace fs = std::filesystem;
    if (!reveal_roots) return Placement::outside;
    std::error_code error;
    const fs::path real_item = fs::canonical(item, error);
    if (error) return Placement::outside;
    Placement found = Placement::outside;
    for (const fs::path& root : reveal_roots()) {
        std::error_code root_error;
        const fs::path real_root = fs::canonical(root, root_error);
        if (root_error) continue;
        if (real_root == real_item) return Placement::root;
        if (std::mismatch(real_root.begin(), real_root.end(), real_item.begin(), real_item.end()).first ==
            real_root.end()) {
            found = Placement::inside;
        }
    }
    return found;
}

// Every path is checked before any folder is shown, so a refused path reveals nothing.
std::expected<void, std::string> reveal_item_in_dir(const std::string& program, const RevealRoots& reveal_roots,
                                                    const std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    for (const fs::path item : paths) {
        std::error_code error;
        if (!item.is_absolute() || !fs::exists(item, error))
            return std::unexpected("path does not exist: " + item.string());
        if (placement(item, reveal_roots) == Placement::outside) {
            return std::unexpected("Not allowed to reveal " + item.string());
        }
    }
    for (const fs::path item : paths) {
        // The folder is handed over, not the item: the opener would run or open a file. A
        // root is shown itself, never the folder above it.
        const auto folder = placement(item, reveal_roots) == Placement::root ? item.lexically_normal()
                                                                             : item.lexically_normal().parent_path();
        if (auto started = runtime::spawn_detached(program, {folder.string()}); !started) return started;
    }
    return {};
}

}  // namespace

Plugin opener_plugin(std::string program, RevealRoots reveal_roots) {
    return Plugin{
        .name = "opener",
        .setup = {},
        .handle = command_handler({
            sync_command(
                "open_url",
                [program](const std::string& url, const std::optional<Json>& with, const ScopeSet& scope) {
                    return open_url(program, url, with, scope);
                },
                arg::Text{"url"}, arg::OptionalRecord{"with"}, arg::Scope{}),
            sync_command(
                "reveal_item_in_dir",
                [program, reveal_roots = std::move(reveal_roots)](const std::vector<std::string>& paths) {
                    return reveal_item_in_dir(program, reveal_roots, paths);
                },
                PathList{"paths"}),
        }),
    };
}

}  // namespace quill::shell
