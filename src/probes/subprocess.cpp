/*
 * Runs one program to its end in the data root and returns its exit code and output.
 * run_subprocess builds the child's environment from a fixed list of names plus the caller's
 * extras, hands the command to the runtime, and words start failures and timeouts alike.
 */
#include "subprocess.h"

#include <array>
#include <cstdlib>

#include "platform/fs/utf8.h"
#include "platform/runtime/process.h"
#include "src/data_root.h"
#include "tollan/core/text.h"

namespace quill::probes {

namespace {

// An allow-list: a variable not named here reaches the child only through `extra_env`, as
// repo_probes.cpp does with GIT_TERMINAL_PROMPT.
constexpr std::array<std::string_view, 15> passed_names = {
    "HOME",        "PATH",   "USER", "LOGNAME",   "SHELL",           "LANG",          "LC_ALL",         "LC_CTYPE",
    "LC_MESSAGES", "TMPDIR", "TERM", "COLORTERM", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
};

}  // namespace

std::vector<std::string> scrubbed_env() {
    std::vector<std::string> environment;
    for (const std::string_view name : passed_names) {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr || !fs::is_valid_utf8(value)) continue;
        environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

std::expected<RunResult, std::string> run_subprocess(std::string_view program, const std::vector<std::string>& args,
                                                     std::chrono::milliseconds limit,
                                                     const std::vector<std::string>& extra_env) {
    auto root = app::project_root();
    if (!root) return std::unexpected(root.error());

    auto environment = scrubbed_env();
    environment.insert(environment.end(), extra_env.begin(), extra_env.end());
    const runtime::Command command{
        .program = std::string(program), .args = args, .environment = std::move(environment), .working_dir = *root};

    const std::string failed = "spawn '" + std::string(program) + "' failed: ";
    auto finished = runtime::run_to_end(command, {}, limit);
    if (!finished) {
        // The runner says which program it could not start; the reason follows its colon.
        const std::string prefix = "failed to start " + command.program + ": ";
        // A view into the error held by `finished`, copied into the message before that goes away.
        // With the prefix cut, `failed to start gh: x` becomes `spawn 'gh' failed: x`, not two
        // openings in a row.
        std::string_view reason = finished.error();
        if (reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
        return std::unexpected(failed + std::string(reason));
    }
    if (finished->timed_out) {
        // The cast drops part seconds: a limit of 1500 ms is reported as 1 s.
        return std::unexpected(failed + "no answer within " +
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                               " s, ended");
    }
    // A non-zero exit still counts as a successful run here, so callers must check exit_code
    // before they rely on the output.
    return RunResult{.exit_code = finished->exit_code ? *finished->exit_code : -1,
                     .out = tollan::lossy_utf8(finished->out)};
}

}  // namespace quill::probes
