#pragma once
// Reads the permission manifests of the command families and the capability files, and
// resolves them into the permission table. Runs at build time only: the executable
// carries the resolved table, not the files.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/permission_table.h"

namespace quill::config {

// Allows or denies commands of its family; a permission that names no command carries
// a scope for the whole family.
struct Permission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    shell::ScopeSet scope;
};

struct PermissionSet {
    std::string identifier;
    std::vector<std::string> members;  // permission identifiers, in order
};

// One family's manifest. Every command gets "allow-" and "deny-" followed by its name
// with "_" written as "-"; the file adds scope permissions and the named sets.
struct Manifest {
    std::string family;
    std::vector<Permission> permissions;  // ordered by identifier
    std::vector<PermissionSet> sets;      // the default set among them, as "default"
};

// Grants its permissions ("family:identifier", the identifier naming a permission or a
// set) to the windows and web views named by label patterns, for the shell's own pages,
// or for the outside addresses matching `remote` when that is not empty.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::vector<std::string> remote;
    std::vector<std::string> permissions;
};

// `family` names the manifest; `text` is its JSON file.
std::expected<Manifest, std::string> read_manifest(std::string family, std::string_view text);
std::expected<Capability, std::string> read_capability(std::string_view text);

// Every "<family>.json" of the folder, by family name.
std::expected<std::vector<Manifest>, std::string> read_manifests(const std::filesystem::path& folder);
// Every "*.json" of the folder, by file name.
std::expected<std::vector<Capability>, std::string> read_capabilities(const std::filesystem::path& folder);

// Fails on a reference to an unknown family, permission or set.
std::expected<shell::PermissionTable, std::string> resolve(const std::vector<Manifest>& manifests,
                                                           const std::vector<Capability>& capabilities);

// C++ source defining `shell::PermissionTable <function_name>()`, declared in `header`.
std::string table_source(const shell::PermissionTable& table, std::string_view function_name, std::string_view header);

}  // namespace quill::config
