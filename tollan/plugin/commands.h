#pragma once
// The plug-in's command rows. Each failure is the tool error object, except the bridge's
// own refusals (a missing or unknown `tool`) and a call made before the setup ran.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/shell/arguments.h"
#include "platform/shell/command_row.h"
#include "state.h"
#include "tollan/run/job.h"

namespace quill::tollan::plugin {

// The states the setup makes, for the commands that the plug-in answers.
class PluginCells {
public:
    void set_tollan(TollanState state);
    void set_jobs(AiJobsState state);
    std::optional<TollanState> tollan() const;
    // Null until the setup has run.
    std::shared_ptr<const AiJobsState> jobs() const;

private:
    mutable std::mutex lock_;
    std::optional<TollanState> tollan_;
    std::shared_ptr<const AiJobsState> jobs_;
};

// A `tool` argument: "claude" or "codex"; anything else is refused before the body runs.
struct ToolArgument {
    std::string_view key;
    using Value = Tool;
};
shell::ArgumentResult<Tool> read_argument(const shell::ArgumentSource& source, ToolArgument argument);

// The job state of `run`, read first: before the setup the call fails the way the shell
// reports a missing state.
struct JobsStateArgument {
    std::shared_ptr<PluginCells> cells;
    using Value = std::shared_ptr<const AiJobsState>;
};
shell::ArgumentResult<std::shared_ptr<const AiJobsState>> read_argument(const shell::ArgumentSource& source,
                                                                        const JobsStateArgument& argument);

// A job of the runner, tagged by its `task`.
struct JobArgument {
    std::string_view key;
    using Value = run::job::Job;
};
shell::ArgumentResult<run::job::Job> read_argument(const shell::ArgumentSource& source, JobArgument argument);

// The body of `run`: the place resolved (absent means "local"), the job checked against
// the registry and handed to the dispatcher, each event sent on as it comes.
asio::awaitable<std::expected<nlohmann::json, run::AiError>> run_job(runtime::Runtime& runtime,
                                                                     std::shared_ptr<const AiJobsState> jobs,
                                                                     run::job::Job job,
                                                                     std::optional<std::string> place,
                                                                     run::EventSink sink, run::job::Limits limits = {});

std::vector<shell::CommandRow> command_rows(runtime::Runtime& runtime, std::shared_ptr<PluginCells> cells);

// The git settings of the mode, or update_unavailable "not_git".
std::expected<GitUpdate, Error> git_settings(const AppUpdate& update);

}  // namespace quill::tollan::plugin
