#include "tool_access.h"

#include <array>
#include <mutex>

#include "platform/runtime/process.h"

namespace quill::runners {
namespace {

std::mutex access_lock;
ToolAccess& stored() {
    static ToolAccess access;
    return access;
}

constexpr std::array<std::string_view, 7> claude_credentials = {
    "ANTHROPIC_API_KEY",       "ANTHROPIC_AUTH_TOKEN",    "ANTHROPIC_BASE_URL", "CLAUDE_CODE_USE_BEDROCK",
    "CLAUDE_CODE_USE_VERTEX", "CLAUDE_CODE_USE_FOUNDRY", "CLAUDECODE"};
constexpr std::array<std::string_view, 2> codex_credentials = {"OPENAI_API_KEY", "CODEX_API_KEY"};

}  // namespace

void set_tool_access(ToolAccess access) {
    std::lock_guard lock(access_lock);
    stored() = std::move(access);
}

ToolAccess tool_access() {
    std::lock_guard lock(access_lock);
    ToolAccess access = stored();
    if (!access.find) access.find = [](std::string_view) { return std::optional<std::filesystem::path>(); };
    if (!access.begin) access.begin = [](std::string_view) { return std::shared_ptr<void>(); };
    return access;
}

std::vector<std::string> launch_environment(std::string_view tool) {
    if (tool == "claude") return runtime::environment_without(claude_credentials);
    return runtime::environment_without(codex_credentials);
}

}  // namespace quill::runners
