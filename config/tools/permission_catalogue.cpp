/*
 * Compiles permission manifests and capability files into the C++ source of a lookup table.
 * read_manifest turns one JSON text into named permissions and sets, read_capability turns another
 * into the windows, web views and remote patterns that receive them, and resolve joins the two
 * into grants keyed by command. table_source then prints that table as a function. Names are
 * checked while manifests are read, and the later steps rely on it: expand looks up set members
 * without testing for a miss. Errors travel upwards as texts, and several levels add where they
 * arose.
 */
#include "permission_catalogue.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace quill::config {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::expected<Json, std::string> parse_object(std::string_view text) {
    // With exceptions turned off a syntax error yields a discarded value, so both kinds of bad
    // input end in the same error text.
    auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected("not a JSON object");
    return parsed;
}

// The list of texts under `key`; an absent key is the empty list.
std::expected<std::vector<std::string>, std::string> texts(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::vector<std::string>{};
    // One entry of another type refuses the whole list, so the conversion below cannot throw on a
    // mismatch.
    if (!found->is_array() || !std::ranges::all_of(*found, &Json::is_string)) {
        return std::unexpected(std::string("`") + key + "` must be a list of texts");
    }
    return found->get<std::vector<std::string>>();
}

std::expected<std::string, std::string> identifier(const Json& object) {
    const auto found = object.find("identifier");
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return std::unexpected("an entry without an identifier");
    }
    return found->get<std::string>();
}

std::string permission_name(std::string_view verb, std::string_view command) {
    std::string name = std::string(verb) + "-" + std::string(command);
    // Only the name changes: for the verb allow, check_update gives "allow-check-update", while
    // the permission's command list keeps the underscore. Commands that differ only in _ and -
    // would share a name, which read_manifest refuses.
    std::ranges::replace(name, '_', '-');
    return name;
}

std::expected<Permission, std::string> scope_permission(const Json& entry) {
    if (!entry.is_object()) return std::unexpected("a scope entry must be an object");
    auto name = identifier(entry);
    if (!name) return std::unexpected(name.error());
    // A scope permission has no commands of its own; it carries only the raw JSON values for its
    // family.
    Permission permission{.identifier = *name, .allow = {}, .deny = {}, .scope = {}};
    // Pairs each key with the list it fills, so both go through the same check; an absent key
    // leaves its list empty.
    for (const auto& [key, list] :
         {std::pair{"allow", &permission.scope.allow}, std::pair{"deny", &permission.scope.deny}}) {
        const auto found = entry.find(key);
        if (found == entry.end()) continue;
        if (!found->is_array()) return std::unexpected("scope `" + *name + "`: `" + key + "` must be a list");
        *list = found->get<std::vector<Json>>();
    }
    return permission;
}

std::expected<PermissionSet, std::string> permission_set(const Json& entry) {
    if (!entry.is_object()) return std::unexpected("a set must be an object");
    auto name = identifier(entry);
    if (!name) return std::unexpected(name.error());
    // Member names are not looked up here, because the generated permissions they may name do not
    // exist until read_manifest has added them.
    auto members = texts(entry, "permissions");
    if (!members) return std::unexpected("set `" + *name + "`: " + members.error());
    return PermissionSet{.identifier = *name, .members = std::move(*members)};
}

// Reads the list under a key with the given reader, which decides the element type. An absent key
// gives an empty list, and the first bad entry ends the reading with its error.
template <typename T>
std::expected<std::vector<T>, std::string> entries(const Json& object, const char* key,
                                                   std::expected<T, std::string> (*read)(const Json&)) {
    std::vector<T> read_entries;
    const auto found = object.find(key);
    if (found == object.end()) return read_entries;
    if (!found->is_array()) return std::unexpected(std::string("`") + key + "` must be a list");
    for (const auto& entry : *found) {
        auto one = read(entry);
        if (!one) return std::unexpected(one.error());
        read_entries.push_back(std::move(*one));
    }
    return read_entries;
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open shows up in this test. An empty file passes it, since only the output stream
    // is marked as failed then, and parse_object refuses the empty text later.
    if (!in) return std::unexpected("cannot read " + path.string());
    return text.str();
}

// The folder's JSON files in name order, so the table does not depend on the file system.
std::vector<fs::path> json_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::ranges::sort(files);
    return files;
}

// The permissions that `name` stands for: one permission, or a set's members.
std::expected<std::vector<const Permission*>, std::string> expand(const Manifest& manifest, std::string_view name) {
    // The pointers lead into the manifest's own vector, so the manifest must stay alive and
    // unchanged while they are used.
    const auto find_permission = [&](std::string_view id) -> const Permission* {
        const auto found = std::ranges::find(manifest.permissions, id, &Permission::identifier);
        return found == manifest.permissions.end() ? nullptr : &*found;
    };
    if (const auto* permission = find_permission(name)) return std::vector{permission};
    const auto set = std::ranges::find(manifest.sets, name, &PermissionSet::identifier);
    if (set == manifest.sets.end()) {
        return std::unexpected("no permission or set " + manifest.family + ":" + std::string(name));
    }
    std::vector<const Permission*> members;
    // For a manifest built by read_manifest no lookup misses here, because it refuses a set whose
    // member is not a permission of the same manifest. A set therefore cannot contain another set.
    for (const auto& member : set->members) members.push_back(find_permission(member));
    return members;
}

template <typename T>
void add_missing(std::vector<T>& to, const T& value) {
    // A linear search that keeps the first occurrence in place, so overlapping sets or
    // capabilities add a grant once and the order stays that of the input.
    if (std::ranges::find(to, value) == to.end()) to.push_back(value);
}

std::string literal(std::string_view text) {
    std::string quoted = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // Three digits every time, so a digit that follows cannot join the escape. The UTF-8
            // bytes C3 A9 become \303\251, and unsigned char keeps the first index between 0 and
            // 3.
            constexpr std::string_view octal = "01234567";
            quoted += '\\';
            quoted += octal[c >> 6];
            quoted += octal[(c >> 3) & 7];
            quoted += octal[c & 7];
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

std::string literals(const std::vector<std::string>& items) {
    std::string list = "{";
    for (const auto& item : items) list += (list.size() > 1 ? ", " : "") + literal(item);
    return list + "}";
}

std::string json_values(const std::vector<Json>& values) {
    std::string list = "{";
    for (const auto& value : values) {
        // The value is written as JSON text and parsed again when the generated function runs, so
        // {"a":1} becomes nlohmann::json::parse("{\"a\":1}").
        list += (list.size() > 1 ? ", " : "") + std::string("nlohmann::json::parse(") + literal(value.dump()) + ")";
    }
    return list + "}";
}

// The map gives the commands in sorted order. The designated initialisers printed here must follow
// the member order of the grant types, or the generated source will not compile.
void write_grants(std::ostringstream& out, const std::map<std::string, std::vector<shell::CommandGrant>>& grants) {
    out << "{\n";
    for (const auto& [name, list] : grants) {
        out << "        {" << literal(name) << ",\n         {";
        for (std::size_t i = 0; i < list.size(); ++i) {
            out << (i > 0 ? ",\n          " : "")
                << "{.context = {.remote_url = " << literal(list[i].context.remote_url)
                << "}, .windows = " << literals(list[i].windows) << ", .webviews = " << literals(list[i].webviews)
                << "}";
        }
        out << "}},\n";
    }
    out << "    }";
}

}  // namespace

std::expected<Manifest, std::string> read_manifest(std::string family, std::string_view text) {
    const auto fail = [&](const std::string& reason) { return std::unexpected("manifest " + family + ": " + reason); };
    const auto object = parse_object(text);
    if (!object) return fail(object.error());
    const auto commands = texts(*object, "commands");
    if (!commands) return fail(commands.error());
    auto scopes = entries(*object, "scopes", scope_permission);
    if (!scopes) return fail(scopes.error());
    auto sets = entries(*object, "sets", permission_set);
    if (!sets) return fail(sets.error());

    // family is copied, not moved, because fail still reads it through its reference in the checks
    // below.
    Manifest manifest{.family = family, .permissions = std::move(*scopes), .sets = std::move(*sets)};
    // Every command gets two permissions, so "check" yields "allow-check" and "deny-check".
    for (const auto& command : *commands) {
        manifest.permissions.push_back(
            {.identifier = permission_name("allow", command), .allow = {command}, .deny = {}, .scope = {}});
        manifest.permissions.push_back(
            {.identifier = permission_name("deny", command), .allow = {}, .deny = {command}, .scope = {}});
    }
    std::ranges::sort(manifest.permissions, {}, &Permission::identifier);
    // Permissions and sets share one pool of names, since a capability's reference can mean
    // either.
    std::set<std::string> names;
    for (const auto& permission : manifest.permissions) {
        if (!names.insert(permission.identifier).second) return fail("two permissions named " + permission.identifier);
    }
    for (const auto& set : manifest.sets) {
        if (!names.insert(set.identifier).second) return fail("the name " + set.identifier + " is taken twice");
        // This runs after the commands have been turned into permissions, so a set may list
        // generated names such as "allow-check".
        for (const auto& member : set.members) {
            if (std::ranges::find(manifest.permissions, member, &Permission::identifier) ==
                manifest.permissions.end()) {
                return fail("set " + set.identifier + " names no permission " + member);
            }
        }
    }
    return manifest;
}

std::expected<Capability, std::string> read_capability(std::string_view text) {
    const auto object = parse_object(text);
    if (!object) return std::unexpected("capability: " + object.error());
    auto name = identifier(*object);
    if (!name) return std::unexpected("capability: " + name.error());
    const auto fail = [&](const std::string& reason) { return std::unexpected("capability " + *name + ": " + reason); };
    Capability capability{.identifier = *name, .windows = {}, .webviews = {}, .remote = {}, .permissions = {}};
    for (const auto& [key, list] :
         {std::pair{"windows", &capability.windows}, std::pair{"webviews", &capability.webviews},
          std::pair{"remote", &capability.remote}, std::pair{"permissions", &capability.permissions}}) {
        auto read = texts(*object, key);
        if (!read) return fail(read.error());
        *list = std::move(*read);
    }
    if (capability.windows.empty() && capability.webviews.empty()) return fail("names no window or web view");
    return capability;
}

std::expected<std::vector<Manifest>, std::string> read_manifests(const fs::path& folder) {
    std::vector<Manifest> manifests;
    for (const auto& file : json_files(folder)) {
        auto text = read_file(file);
        if (!text) return std::unexpected(text.error());
        // The family is the file name without its extension: updater.json gives "updater", the
        // part before the colon in a reference.
        auto manifest = read_manifest(file.stem().string(), *text);
        if (!manifest) return std::unexpected(manifest.error());
        manifests.push_back(std::move(*manifest));
    }
    return manifests;
}

std::expected<std::vector<Capability>, std::string> read_capabilities(const fs::path& folder) {
    std::vector<Capability> capabilities;
    for (const auto& file : json_files(folder)) {
        auto text = read_file(file);
        if (!text) return std::unexpected(text.error());
        auto capability = read_capability(*text);
        // The file name is put in front because a text that fails early has no identifier to
        // report.
        if (!capability) return std::unexpected(file.filename().string() + ": " + capability.error());
        capabilities.push_back(std::move(*capability));
    }
    return capabilities;
}

std::expected<shell::PermissionTable, std::string> resolve(const std::vector<Manifest>& manifests,
                                                           const std::vector<Capability>& capabilities) {
    shell::PermissionTable table;
    for (const auto& capability : capabilities) {
        std::vector<shell::GrantContext> contexts;
        // Without remote patterns there is one default context; with patterns there is one for
        // each and no default. Two patterns and a permission with one command thus make two
        // grants.
        if (capability.remote.empty()) contexts.push_back({});
        for (const auto& pattern : capability.remote) contexts.push_back({.remote_url = pattern});

        for (const auto& reference : capability.permissions) {
            const auto colon = reference.find(':');
            const auto family = reference.substr(0, colon);
            const auto manifest = std::ranges::find(manifests, family, &Manifest::family);
            // The colon test guards the substr below as well: npos + 1 wraps to 0, and the whole
            // reference would be taken as the permission's name.
            if (colon == std::string::npos || manifest == manifests.end()) {
                return std::unexpected("capability " + capability.identifier + ": no family for " + reference);
            }
            const auto permissions = expand(*manifest, reference.substr(colon + 1));
            if (!permissions)
                return std::unexpected("capability " + capability.identifier + ": " + permissions.error());
            for (const auto* permission : *permissions) {
                for (const auto& context : contexts) {
                    const shell::CommandGrant grant{
                        .context = context, .windows = capability.windows, .webviews = capability.webviews};
                    // Allowed and denied grants go into separate maps and neither cancels the
                    // other here. For the family updater and the command check the key is
                    // "plugin:updater|check".
                    for (const auto& command : permission->allow) {
                        add_missing(table.allowed["plugin:" + family + "|" + command], grant);
                    }
                    for (const auto& command : permission->deny) {
                        add_missing(table.denied["plugin:" + family + "|" + command], grant);
                    }
                }
                // Indexing the map below creates an entry, so permissions without a scope are
                // skipped before it.
                if (permission->scope.allow.empty() && permission->scope.deny.empty()) continue;
                // Scopes are merged by family alone: the windows and contexts of the capability
                // are not kept with them.
                auto& scope = table.family_scopes[family];
                for (const auto& value : permission->scope.allow) add_missing(scope.allow, value);
                for (const auto& value : permission->scope.deny) add_missing(scope.deny, value);
            }
        }
    }
    return table;
}

std::string table_source(const shell::PermissionTable& table, std::string_view function_name, std::string_view header) {
    std::ostringstream out;
    out << "// Generated at build time from the permission manifests and capability files.\n"
        << "#include " << literal(header) << "\n\n#include <nlohmann/json.hpp>\n\n"
        << "quill::shell::PermissionTable " << function_name << "() {\n"
        << "    quill::shell::PermissionTable table;\n    table.allowed = ";
    write_grants(out, table.allowed);
    out << ";\n    table.denied = ";
    write_grants(out, table.denied);
    out << ";\n    table.family_scopes = {\n";
    for (const auto& [family, scope] : table.family_scopes) {
        out << "        {" << literal(family) << ", {.allow = " << json_values(scope.allow)
            << ", .deny = " << json_values(scope.deny) << "}},\n";
    }
    // resolve leaves this flag at its default, and it is copied as it stands.
    out << "    };\n    table.app_commands_governed = " << (table.app_commands_governed ? "true" : "false")
        << ";\n    return table;\n}\n";
    return out.str();
}

}  // namespace quill::config
