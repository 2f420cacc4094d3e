#include "commands.h"

#include "greet.h"
#include "platform/runtime/serial_lane.h"
#include "platform/shell/registry.h"
#include "platform/shell/serial_command.h"
#include "src/backup/backup_export.h"
#include "src/claude/claude_runner.h"
#include "src/codex/codex_exec.h"
#include "src/codex/codex_tool.h"
#include "src/codex/codex_usage.h"
#include "src/codex/picture.h"
#include "src/files/file_commands.h"
#include "src/oauth/oauth_listener.h"
#include "src/pool/pool_commands.h"
#include "src/probes/artifact_times.h"
#include "src/probes/repo_probes.h"

namespace quill::app {

namespace arg = shell::arg;
using shell::blocking_command;
using shell::serial_command;
using shell::sync_command;
using shell::task_command;

// One row per command: its name, how it is answered, its body and the arguments the
// body takes, by key and type, in order. A new command is one row here plus the
// include of its body's header; a name without a row is answered "Command … not found".
// Task and blocking rows take the runtime first: task_command(runtime, "name", body, ...);
// serial rows take the lane they share.
std::vector<shell::CommandRow> application_commands(runtime::Runtime& runtime) {
    // File and database work leaves the window's thread, yet keeps the order of the calls:
    // a read sent after a write finds what was written.
    const runtime::SerialLane files_lane(runtime);
    return {
        sync_command("greet", greet, arg::Text{"name"}),
        blocking_command(runtime, "claude_logout", claude::claude_logout),
        task_command(
            runtime, "claude_exec",
            [](std::string prompt, std::optional<std::string> cwd, std::optional<std::string> model,
               std::optional<std::string> effort, std::vector<std::string> allowed_tools,
               std::optional<std::string> permission_mode, std::optional<std::string> resume,
               std::optional<std::string> mcp_config, shell::Channel on_progress) {
                return claude::claude_exec(
                    {std::move(prompt), std::move(cwd), std::move(model), std::move(effort), std::move(allowed_tools),
                     std::move(permission_mode), std::move(resume), std::move(mcp_config)},
                    std::move(on_progress));
            },
            arg::Text{"prompt"}, arg::OptionalText{"cwd"}, arg::OptionalText{"model"}, arg::OptionalText{"effort"},
            arg::TextList{"allowedTools"}, arg::OptionalText{"permissionMode"}, arg::OptionalText{"resume"},
            arg::OptionalText{"mcpConfig"}, arg::Channel{"onProgress"}),
        serial_command(files_lane, "quill_fs_read_text", files::fs_read_text, arg::Text{"path"}),
        // A whole record of day files at once: read off the window's thread.
        blocking_command(runtime, "quill_fs_read_texts", files::fs_read_texts, arg::TextList{"paths"}),
        serial_command(files_lane, "quill_fs_read_text_lenient", files::fs_read_text_lenient, arg::Text{"path"}),
        serial_command(files_lane, "quill_fs_copy_file", files::fs_copy_file, arg::Text{"path"}, arg::Text{"target"}),
        serial_command(files_lane, "quill_fs_write_text", files::fs_write_text, arg::Text{"path"}, arg::Text{"content"},
                       arg::Flag{"executable"}),
        serial_command(files_lane, "quill_fs_append_text", files::fs_append_text, arg::Text{"path"},
                       arg::Text{"content"}),
        serial_command(files_lane, "quill_fs_exists", files::fs_exists, arg::Text{"path"}),
        serial_command(files_lane, "quill_fs_list_dir", files::fs_list_dir, arg::Text{"path"}),
        serial_command(files_lane, "quill_pool_load", pool::pool_load, arg::Text{"examId"}, arg::Integer{"part"}),
        serial_command(files_lane, "quill_pool_save", pool::pool_save, arg::Text{"poolJson"}),
        // The workspace probes wait on git or gh: their bodies block, so they run on the pool.
        blocking_command(runtime, "quill_git_has_uncommitted_changes",
                         []() -> std::expected<bool, std::string> { return probes::git_has_uncommitted_changes(); }),
        blocking_command(runtime, "quill_git_has_unpushed_commits",
                         []() -> std::expected<bool, std::string> { return probes::git_has_unpushed_commits(); }),
        blocking_command(
            runtime, "quill_gh_find_issue_for_task",
            [](std::string task_id) -> std::expected<bool, std::string> {
                return probes::gh_find_issue_for_task(task_id);
            },
            arg::Text{"taskId"}),
        blocking_command(
            runtime, "quill_gh_find_pr_for_task",
            [](std::string task_id) -> std::expected<bool, std::string> {
                return probes::gh_find_pr_for_task(task_id);
            },
            arg::Text{"taskId"}),
        blocking_command(runtime, "quill_artifact_latest_mtime", probes::artifact_latest_mtime, arg::TextList{"globs"}),
        blocking_command(runtime, "quill_artifact_earliest_mtime", probes::artifact_earliest_mtime,
                         arg::TextList{"globs"}),
        task_command(
            runtime, "quill_oauth_wait_callback",
            [](std::uint16_t port, std::optional<std::uint64_t> timeout_secs) {
                return oauth::wait_callback(port, timeout_secs);
            },
            arg::Port{"port"}, arg::OptionalCount{"timeoutSecs"}),
        sync_command("quill_oauth_cancel", oauth::cancel_wait),
        serial_command(files_lane, "quill_backup_export", backup::backup_export, arg::Text{"fileName"},
                       arg::Text{"content"}),
        // Picture reads are file work off the window's thread: a slow disk must not hold it.
        blocking_command(runtime, "read_image_data_url", codex::read_image_data_url, arg::Text{"path"}),
        blocking_command(runtime, "codex_usage",
                         []() -> std::expected<codex::CodexUsage, std::string> { return codex::codex_usage(); }),
        task_command(
            runtime, "codex_exec",
            [](std::string prompt, std::optional<std::string> cwd, std::optional<std::string> model,
               std::optional<std::string> effort, bool learner_data, bool web, std::optional<std::string> resume,
               shell::Channel on_progress) {
                return codex::codex_exec({std::move(prompt), std::move(cwd), std::move(model), std::move(effort),
                                          learner_data, web, std::move(resume)},
                                         std::move(on_progress));
            },
            arg::Text{"prompt"}, arg::OptionalText{"cwd"}, arg::OptionalText{"model"}, arg::OptionalText{"effort"},
            arg::Flag{"learnerData"}, arg::Flag{"web"}, arg::OptionalText{"resume"}, arg::Channel{"onProgress"}),
        sync_command("codex_cancel", codex::codex_cancel, arg::Text{"runId"}),
        task_command(
            runtime, "generate_image",
            [](std::string prompt, std::string save_path, std::optional<std::string> run_id,
               shell::Channel on_progress) {
                return codex::generate_image({std::move(prompt), std::move(save_path), std::move(run_id)},
                                             std::move(on_progress));
            },
            arg::Text{"prompt"}, arg::Text{"savePath"}, arg::OptionalText{"runId"}, arg::Channel{"onProgress"}),
        blocking_command(runtime, "codex_logout", codex::codex_logout),
        blocking_command(runtime, "codex_info",
                         []() -> std::expected<codex::CodexInfo, std::string> { return codex::codex_info(); }),
    };
}

shell::CommandHandler command_handler(runtime::Runtime& runtime) {
    return shell::command_handler(application_commands(runtime));
}

}  // namespace quill::app
