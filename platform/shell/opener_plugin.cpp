#include "opener_plugin.h"

#include <algorithm>
#include <filesystem>

#include "platform/runtime/process.h"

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

void open_url(const std::string& program, const CommandCall& call) {
    const auto url = call.args.find("url");
    if (url == call.args.end() || !url->is_string()) {
        call.resolver.reject("invalid args `url` for command `open_url`: expected a string");
        return;
    }
    const auto with = call.args.find("with");
    const bool names_app = with != call.args.end() && !with->is_null();
    const auto address = url->get<std::string>();
    if (!scope_allows(call.scope, address, names_app)) {
        std::string refusal = "Not allowed to open url " + address;
        if (names_app) refusal += " with " + (with->is_string() ? with->get<std::string>() : with->dump());
        call.resolver.reject(refusal);
        return;
    }
    if (auto started = runtime::spawn_detached(program, {address}); !started) {
        call.resolver.reject(started.error());
        return;
    }
    call.resolver.resolve(nullptr);
}

void reveal_item_in_dir(const std::string& program, const CommandCall& call) {
    namespace fs = std::filesystem;
    const auto paths = call.args.find("paths");
    if (paths == call.args.end() || !paths->is_array() || paths->empty() ||
        !std::ranges::all_of(*paths, [](const Json& path) { return path.is_string(); })) {
        call.resolver.reject("invalid args `paths` for command `reveal_item_in_dir`: expected a list of paths");
        return;
    }
    for (const auto& entry : *paths) {
        const fs::path item = entry.get<std::string>();
        std::error_code error;
        if (!item.is_absolute() || !fs::exists(item, error)) {
            call.resolver.reject("path does not exist: " + item.string());
            return;
        }
        // The folder is handed over, not the item: the opener would run or open a file.
        const auto folder = item.lexically_normal().parent_path();
        if (auto started = runtime::spawn_detached(program, {folder.string()}); !started) {
            call.resolver.reject(started.error());
            return;
        }
    }
    call.resolver.resolve(nullptr);
}

}  // namespace

Plugin opener_plugin(std::string program) {
    return Plugin{
        .name = "opener",
        .setup = {},
        .handle =
            [program = std::move(program)](CommandCall& call) {
                if (call.name == "open_url") {
                    open_url(program, call);
                    return true;
                }
                if (call.name == "reveal_item_in_dir") {
                    reveal_item_in_dir(program, call);
                    return true;
                }
                return false;
            },
    };
}

}  // namespace quill::shell
