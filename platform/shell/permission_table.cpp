/*
 * Finds the grants that let a caller run a command, and folds one permission table into another. A
 * lookup tries the denials first, then collects the allowances whose context fits the caller's
 * source and whose patterns name its window or web view. Label and address patterns share one glob
 * matcher, which treats `?` and `[...]` as special for labels alone. Lookups only read the table,
 * and merging works on its own copy of the base.
 */
#include "permission_table.h"

#include <algorithm>

namespace quill::shell {

namespace {

// Matches one bracket class at the start of `pattern` (just after '['); returns the
// class's length including ']' and whether `c` is in it, or nullopt when the bracket
// never closes (then '[' stands for itself).
std::optional<std::pair<std::size_t, bool>> match_class(std::string_view pattern, char c) {
    std::size_t at = 0;
    const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
    if (negated) ++at;
    bool found = false;
    bool first = true;
    // A ']' in first place is a member of the class, not its end, so "[]a]" matches ']' or 'a'.
    while (at < pattern.size() && (pattern[at] != ']' || first)) {
        first = false;
        // A '-' just before the closing ']' starts no range and is compared as itself.
        if (at + 2 < pattern.size() && pattern[at + 1] == '-' && pattern[at + 2] != ']') {
            found = found || (pattern[at] <= c && c <= pattern[at + 2]);
            at += 3;
        } else {
            found = found || pattern[at] == c;
            ++at;
        }
    }
    if (at >= pattern.size()) return std::nullopt;
    // For "[a-c]" the pattern here is "a-c]", so the length is 4 and the caller moves on by 5,
    // counting the '['.
    return std::pair{at + 1, found != negated};
}

// Backtracking match where `*` swallows any run; `classes` turns on `?` and `[...]`.
bool glob_matches(std::string_view pattern, std::string_view text, bool classes) {
    std::size_t p = 0;
    std::size_t t = 0;
    // Only the latest `*` is remembered: whatever an earlier one swallowed never needs to be tried
    // again.
    std::optional<std::size_t> star;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_text = t;
            continue;
        }
        if (p < pattern.size()) {
            if (classes && pattern[p] == '?') {
                ++p;
                ++t;
                continue;
            }
            if (classes && pattern[p] == '[') {
                if (const auto matched = match_class(pattern.substr(p + 1), text[t])) {
                    if (matched->second) {
                        p += 1 + matched->first;
                        ++t;
                        continue;
                    }
                } else if (text[t] == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (pattern[p] == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (!star) return false;
        p = *star;
        // On a mismatch the star swallows one character more and matching resumes behind it. With
        // "a*c" on "abcc", the first 'c' uses up the pattern too early, so the star grows to "bc"
        // and the last 'c' matches.
        t = ++star_text;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool context_matches(const GrantContext& context, const CallSource& source) {
    // A grant without a remote address is for local pages alone; one with an address never applies
    // to them, even if its pattern is "*".
    if (context.remote_url.empty()) return source.local;
    return !source.local && address_matches(context.remote_url, source.url);
}

bool names_caller(const CommandGrant& grant, const Caller& caller) {
    const auto matches = [](const std::vector<std::string>& patterns, const std::string& label) {
        return std::ranges::any_of(patterns, [&](const std::string& pattern) { return label_matches(pattern, label); });
    };
    // Either list is enough, and a grant with both lists empty names nobody.
    return matches(grant.windows, caller.window) || matches(grant.webviews, caller.webview);
}

void append_missing(std::vector<nlohmann::json>& to, const std::vector<nlohmann::json>& from) {
    for (const auto& value : from) {
        if (std::ranges::find(to, value) == to.end()) to.push_back(value);
    }
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) { return glob_matches(pattern, label, true); }

bool address_matches(std::string_view pattern, std::string_view address) {
    // `?` stays literal here, since it begins the query of an address.
    return glob_matches(pattern, address, false);
}

std::optional<std::vector<CommandGrant>> look_up_access(const PermissionTable& table, std::string_view name,
                                                        const Caller& caller) {
    const std::string key(name);
    // Denials are matched by origin alone: no window can be granted around them.
    if (const auto denied = table.denied.find(key); denied != table.denied.end()) {
        if (std::ranges::any_of(denied->second, [&](const CommandGrant& grant) {
                return context_matches(grant.context, caller.source);
            })) {
            return std::nullopt;
        }
    }
    const auto allowed = table.allowed.find(key);
    if (allowed == table.allowed.end()) return std::nullopt;
    std::vector<CommandGrant> applying;
    for (const auto& grant : allowed->second) {
        if (context_matches(grant.context, caller.source) && names_caller(grant, caller)) applying.push_back(grant);
    }
    // A result is therefore never an empty list: callers can take any value as permission.
    if (applying.empty()) return std::nullopt;
    return applying;
}

ScopeSet family_scope(const PermissionTable& table, std::string_view family) {
    const auto found = table.family_scopes.find(std::string(family));
    // An unknown family gets an empty scope, which holds neither allowances nor denials.
    return found == table.family_scopes.end() ? ScopeSet{} : found->second;
}

// Entries of the base keep their order, and added ones follow unless an equal one is already
// there. Denials pile up like allowances, so a merge can't lift one.
PermissionTable merge(PermissionTable base, const PermissionTable& added) {
    const auto merge_grants = [](auto& into, const auto& from) {
        for (const auto& [name, grants] : from) {
            auto& target = into[name];
            for (const auto& grant : grants) {
                if (std::ranges::find(target, grant) == target.end()) target.push_back(grant);
            }
        }
    };
    merge_grants(base.allowed, added.allowed);
    merge_grants(base.denied, added.denied);
    for (const auto& [family, scope] : added.family_scopes) {
        auto& target = base.family_scopes[family];
        append_missing(target.allow, scope.allow);
        append_missing(target.deny, scope.deny);
    }
    // Once either table governs the application's own commands, the merged one does too.
    base.app_commands_governed = base.app_commands_governed || added.app_commands_governed;
    return base;
}

}  // namespace quill::shell
