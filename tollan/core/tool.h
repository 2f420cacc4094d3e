#pragma once
// The vocabulary every part of the tool manager shares: the two tools, where a found copy
// lives, the one error value of the tool commands, the report records and the per-tool
// count of runs in progress.

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quill::tollan {

enum class Tool { claude, codex };

inline constexpr Tool all_tools[] = {Tool::claude, Tool::codex};

// "claude" or "codex".
std::string_view tool_name(Tool tool);
std::optional<Tool> tool_from_name(std::string_view name);
// The tool's folder in the private store.
std::string_view store_folder(Tool tool);
// The executable inside one version folder, relative to it.
std::string executable_path(Tool tool);
// The program name the user-install search looks for.
std::string program_name(Tool tool);

void to_json(nlohmann::json& json, Tool tool);
void to_json(nlohmann::ordered_json& json, Tool tool);
void from_json(const nlohmann::json& json, Tool& tool);

enum class Source { app, own };
void to_json(nlohmann::json& json, Source source);
void to_json(nlohmann::ordered_json& json, Source source);

enum class ErrorCode {
    cli_missing,
    login_failed,
    install_failed,
    checksum_mismatch,
    busy,
    unsupported_platform,
    stopped,
    update_unavailable,
    update_blocked,
    unexpected,
};

std::string_view error_code_name(ErrorCode code);

struct Error {
    ErrorCode code = ErrorCode::unexpected;
    std::optional<Tool> tool;
    std::string detail;

    // An internal failure: no tool, the failure's own text as the detail.
    static Error unexpected(std::string text) { return {ErrorCode::unexpected, std::nullopt, std::move(text)}; }
    bool operator==(const Error&) const = default;
};

// The tool key is left out when there is none.
void to_json(nlohmann::ordered_json& json, const Error& error);
// The same fields for sorted JSON.
void to_json(nlohmann::json& json, const Error& error);

struct ToolInfo {
    Tool tool;
    std::optional<Source> in_use;
    std::optional<std::string> app_version;
    bool installing = false;
};
void to_json(nlohmann::ordered_json& json, const ToolInfo& info);
// The same fields for sorted JSON.
void to_json(nlohmann::json& json, const ToolInfo& info);

struct Maintained {
    std::vector<Tool> installed;
    std::vector<Tool> updated;
    std::vector<Error> failed;
};
void to_json(nlohmann::ordered_json& json, const Maintained& maintained);
// The same fields for sorted JSON.
void to_json(nlohmann::json& json, const Maintained& maintained);

class InUse;

// Runs in progress per tool. Copies share one set of counts, so a count raised through
// one clone of the tool manager is seen by all.
class Usage {
public:
    Usage();

    InUse begin(Tool tool) const;
    // No run of the tool is in progress; pruning waits for this.
    bool idle(Tool tool) const;
    unsigned count(Tool tool) const;

private:
    friend class InUse;
    struct Counts {
        std::mutex lock;
        std::map<Tool, unsigned> runs;
    };
    std::shared_ptr<Counts> counts_;
};

// Held while a tool process runs; dropping it lowers the tool's count by one.
class InUse {
public:
    InUse(InUse&& other) noexcept;
    InUse& operator=(InUse&&) = delete;
    InUse(const InUse&) = delete;
    ~InUse();

    Tool tool() const { return tool_; }

private:
    friend class Usage;
    InUse(std::shared_ptr<Usage::Counts> counts, Tool tool) : counts_(std::move(counts)), tool_(tool) {}
    std::shared_ptr<Usage::Counts> counts_;
    Tool tool_;
};

// Ends a started tool and every process it started: the tool leads its own process
// group, so the whole group is killed, then the process itself. A pid of 0 or less is
// never signalled, and neither is the application's own group.
void kill_tree(pid_t pid);

}  // namespace quill::tollan
