/*
 * Maps the shared enums to their fixed texts, writes the records as JSON and counts the runs of
 * each tool. The ordered JSON writers define the fields, and the sorted ones for whole records
 * convert their result, so a field is added in one place. Counting goes through Usage::begin,
 * which raises a count and hands out an InUse whose destructor lowers it again; both reach the
 * counts through a shared pointer, so an InUse may outlive the Usage it came from.
 */
#include "tool.h"

#include "platform/runtime/process.h"

namespace quill::tollan {

std::string_view tool_name(Tool tool) { return tool == Tool::claude ? "claude" : "codex"; }

std::optional<Tool> tool_from_name(std::string_view name) {
    if (name == "claude") return Tool::claude;
    if (name == "codex") return Tool::codex;
    return std::nullopt;
}

std::string_view store_folder(Tool tool) { return tool == Tool::claude ? "claude-code" : "codex"; }

std::string executable_path(Tool tool) { return tool == Tool::claude ? "claude" : "bin/codex"; }

std::string program_name(Tool tool) { return std::string(tool_name(tool)); }

void to_json(nlohmann::json& json, Tool tool) { json = tool_name(tool); }

void to_json(nlohmann::ordered_json& json, Tool tool) { json = tool_name(tool); }

void from_json(const nlohmann::json& json, Tool& tool) {
    // The type is tested first, so a number and an unknown name such as "abc" end in the same
    // error. On failure `tool` keeps its old value.
    const auto parsed = json.is_string() ? tool_from_name(json.get<std::string>()) : std::nullopt;
    if (!parsed) throw nlohmann::json::type_error::create(302, "expected \"claude\" or \"codex\"", &json);
    tool = *parsed;
}

void to_json(nlohmann::json& json, Source source) { json = source == Source::app ? "app" : "own"; }

void to_json(nlohmann::ordered_json& json, Source source) { json = source == Source::app ? "app" : "own"; }

std::string_view error_code_name(ErrorCode code) {
    switch (code) {
        case ErrorCode::cli_missing: return "cli_missing";
        case ErrorCode::login_failed: return "login_failed";
        case ErrorCode::install_failed: return "install_failed";
        case ErrorCode::checksum_mismatch: return "checksum_mismatch";
        case ErrorCode::busy: return "busy";
        case ErrorCode::unsupported_platform: return "unsupported_platform";
        case ErrorCode::stopped: return "stopped";
        case ErrorCode::update_unavailable: return "update_unavailable";
        case ErrorCode::update_blocked: return "update_blocked";
        case ErrorCode::unexpected: return "unexpected";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can point out a new code without a name.
    return "unexpected";
}

void to_json(nlohmann::ordered_json& json, const Error& error) {
    json = nlohmann::ordered_json::object();
    json["code"] = error_code_name(error.code);
    if (error.tool) json["tool"] = *error.tool;
    json["detail"] = error.detail;
}

void to_json(nlohmann::ordered_json& json, const ToolInfo& info) {
    json = nlohmann::ordered_json{
        {"tool", info.tool}, {"inUse", nullptr}, {"appVersion", nullptr}, {"installing", info.installing}};
    // Both keys were written as null above, so they are present in each report and keep their
    // position; only the value is replaced here.
    if (info.in_use) json["inUse"] = *info.in_use;
    if (info.app_version) json["appVersion"] = *info.app_version;
}

void to_json(nlohmann::ordered_json& json, const Maintained& maintained) {
    json = nlohmann::ordered_json{
        {"installed", maintained.installed}, {"updated", maintained.updated}, {"failed", maintained.failed}};
}

Usage::Usage() : counts_(std::make_shared<Counts>()) {}

InUse Usage::begin(Tool tool) const {
    {
        std::lock_guard held(counts_->lock);
        ++counts_->runs[tool];
    }
    // Built after the inner block has released the lock. From here the count falls only when this
    // object, or the one it is moved into, is destroyed.
    return InUse(counts_, tool);
}

bool Usage::idle(Tool tool) const { return count(tool) == 0; }

unsigned Usage::count(Tool tool) const {
    std::lock_guard held(counts_->lock);
    const auto found = counts_->runs.find(tool);
    // A tool that never ran has no entry and counts as 0, the same as one whose runs have all
    // ended.
    return found == counts_->runs.end() ? 0 : found->second;
}

InUse::InUse(InUse&& other) noexcept : counts_(std::move(other.counts_)), tool_(other.tool_) {}

InUse::~InUse() {
    if (!counts_) return;
    std::lock_guard held(counts_->lock);
    const auto found = counts_->runs.find(tool_);
    // The entry stays in the map at 0. The test for more than 0 keeps the unsigned count from
    // wrapping round to a huge number, which would make the tool look busy for good.
    if (found != counts_->runs.end() && found->second > 0) --found->second;
}

// The qualifier matters: a plain kill_tree(pid) would call this function again without end.
void kill_tree(pid_t pid) { runtime::kill_tree(pid); }

void to_json(nlohmann::json& json, const Error& error) { json = nlohmann::ordered_json(error); }

void to_json(nlohmann::json& json, const ToolInfo& info) { json = nlohmann::ordered_json(info); }

void to_json(nlohmann::json& json, const Maintained& maintained) { json = nlohmann::ordered_json(maintained); }

}  // namespace quill::tollan
