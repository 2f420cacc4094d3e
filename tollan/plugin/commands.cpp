/*
 * Connects the tool manager, the AI jobs and the application's own update to commands that the
 * shell can call. The plug-in's state sits in PluginCells, which is empty until set-up fills it;
 * command_rows can be built before that, because the state is looked up at each call. Arguments
 * are read from JSON by the read_argument overloads, the body runs with a copy of the state or a
 * shared pointer to it, and the outcome is turned back into JSON. Blocking work goes to the
 * runtime's pool, so that the calling coroutine only waits.
 */
#include "commands.h"

#include <utility>

#include "tollan/core/auth.h"
#include "tollan/core/codex_models.h"

namespace quill::tollan::plugin {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

void PluginCells::set_tollan(TollanState state) {
    std::lock_guard held(lock_);
    // The first state wins and a later one is dropped, so the commands keep working on the same
    // install slots, sign-ins and run counts.
    if (!tollan_) tollan_ = std::move(state);
}

void PluginCells::set_jobs(AiJobsState state) {
    std::lock_guard held(lock_);
    // Shared and const: a running job keeps its pointer and reads the state without holding the
    // lock.
    if (!jobs_) jobs_ = std::make_shared<const AiJobsState>(std::move(state));
}

std::optional<TollanState> PluginCells::tollan() const {
    std::lock_guard held(lock_);
    return tollan_;
}

std::shared_ptr<const AiJobsState> PluginCells::jobs() const {
    std::lock_guard held(lock_);
    return jobs_;
}

shell::ArgumentResult<Tool> read_argument(const shell::ArgumentSource& source, ToolArgument argument) {
    const Json* value = shell::find_argument(source, argument.key);
    if (!value) return shell::missing_argument(source, argument.key);
    if (value->is_string()) {
        // The match is exact, so "Claude", "abc" and the number 5 all fall through to the same
        // wrong-argument message, while an absent key was reported as missing above.
        if (auto tool = tool_from_name(value->get_ref<const std::string&>())) return *tool;
    }
    return shell::wrong_argument(source, argument.key, "\"claude\" or \"codex\"", *value);
}

shell::ArgumentResult<std::shared_ptr<const AiJobsState>> read_argument(const shell::ArgumentSource&,
                                                                        const JobsStateArgument& argument) {
    auto jobs = argument.cells->jobs();
    // The same words as missing_state below, so that `run` before the set-up fails like the other
    // commands. Change both together.
    if (!jobs) return std::unexpected(std::string("state not managed: the tollan plug-in has not been set up"));
    return jobs;
}

shell::ArgumentResult<run::job::Job> read_argument(const shell::ArgumentSource& source, JobArgument argument) {
    const Json* value = shell::find_argument(source, argument.key);
    if (!value) return shell::missing_argument(source, argument.key);
    auto job = run::job::read_job(*value);
    if (!job) {
        // The reader's own reason comes last, after the argument and the command, so the caller
        // sees which part of the job was refused.
        return std::unexpected("invalid argument `" + std::string(argument.key) + "` for command `" +
                               std::string(source.command) + "`: " + job.error());
    }
    return std::move(*job);
}

asio::awaitable<std::expected<Json, run::AiError>> run_job(runtime::Runtime& runtime,
                                                           std::shared_ptr<const AiJobsState> jobs, run::job::Job job,
                                                           std::optional<std::string> place, run::EventSink sink,
                                                           run::job::Limits limits) {
    // No place means the one named "local", which must be in the map like any other; an unknown
    // name is an error and never falls back to it.
    const std::string name = place.value_or("local");
    const auto found = jobs->places.find(name);
    if (found == jobs->places.end()) co_return std::unexpected(run::AiError::place_unknown(name));
    run::job::Place resolved{.dir = found->second, .images = jobs->images};
    // Checked before anything is dispatched. The place was resolved first, so a call with both an
    // unknown place and an invalid job reports the place.
    if (auto checked = run::job::check(job); !checked) co_return std::unexpected(checked.error());
    co_return co_await run::job::dispatch(runtime, std::move(job), jobs->runs, std::move(resolved), std::move(sink),
                                          limits);
}

std::expected<GitUpdate, Error> git_settings(const AppUpdate& update) {
    // Answers a copy, which the caller can hand to the pool without tying it to the state it came
    // from.
    if (const auto* git = std::get_if<GitUpdate>(&update)) return *git;
    return std::unexpected(Error{ErrorCode::update_unavailable, std::nullopt, "not_git"});
}

namespace {

constexpr const char* missing_state = "state not managed: the tollan plug-in has not been set up";

// A command before the setup fails the way the shell reports a missing state. Answers
// and error objects keep their fields in the order the records write them.
template <class Body>
auto with_state(std::shared_ptr<PluginCells> cells, Body body) {
    // The returned lambda is a coroutine, and its captures live in the lambda object rather than
    // in the coroutine's frame. Whoever calls it must keep that object alive until the call has
    // finished.
    return [cells = std::move(cells),
            body = std::move(body)](auto... values) -> asio::awaitable<std::expected<OrderedJson, OrderedJson>> {
        // A copy taken under the cells' lock, which is released before the body runs. It stays in
        // this frame until the outcome is there, so a body may hold its reference across its own
        // waits.
        auto state = cells->tollan();
        if (!state) co_return std::unexpected(OrderedJson(missing_state));
        auto outcome = co_await body(*state, std::move(values)...);
        if (!outcome) co_return std::unexpected(OrderedJson(outcome.error()));
        // A void outcome has no value to convert, so success is answered as JSON null. The test
        // must be made at compile time, since moving out `*outcome` would not compile for void.
        if constexpr (std::is_void_v<typename decltype(outcome)::value_type>) {
            co_return OrderedJson(nullptr);
        } else {
            co_return OrderedJson(std::move(*outcome));
        }
    };
}

// Blocking work on the pool; its failure is an internal error, not a lost call.
template <class Fn>
asio::awaitable<std::expected<std::invoke_result_t<Fn>, Error>> on_pool(runtime::Runtime& runtime, Fn fn) {
    try {
        co_return co_await runtime.run_blocking(std::move(fn));
    } catch (const std::exception& failure) {
        // Only exceptions end up here. An error that `fn` returns as a value is part of its result
        // and passes through unchanged.
        co_return std::unexpected(Error::unexpected(failure.what()));
    }
}

asio::awaitable<std::expected<GitUpdateStatus, Error>> git_check(runtime::Runtime& runtime, GitUpdate git) {
    // Named, not a temporary: g++ 12 destroys a capturing lambda inside a co_await twice.
    auto check = [git] { return git.check(); };
    co_return co_await on_pool(runtime, std::move(check));
}

asio::awaitable<std::expected<GitUpdateStatus, Error>> git_apply(runtime::Runtime& runtime, GitUpdate git) {
    auto apply = [git] { return git.apply(); };
    auto applied = co_await on_pool(runtime, std::move(apply));
    // This is the pool's own failure, an exception thrown while applying. What apply returned is
    // handed on below.
    if (!applied) co_return std::unexpected(applied.error());
    co_return std::move(*applied);
}

}  // namespace

std::vector<shell::CommandRow> command_rows(runtime::Runtime& runtime, std::shared_ptr<PluginCells> cells) {
    using shell::sync_command;
    using shell::task_command;
    const ToolArgument tool{"tool"};
    // The rows capture this pointer by value and use it at each call, so the runtime must outlive
    // them.
    runtime::Runtime* rt = &runtime;
    // The job state lives as long as the call: the task holds it.
    auto run_row = [rt](std::shared_ptr<const AiJobsState> jobs, run::job::Job job, std::optional<std::string> place,
                        shell::Channel on_event) -> asio::awaitable<std::expected<OrderedJson, OrderedJson>> {
        // A receiver that has gone away does not end the job.
        run::EventSink sink = [on_event](const std::string& text) {
            try {
                on_event.send(text);
            } catch (const std::exception&) {}
        };
        auto outcome = co_await run_job(*rt, std::move(jobs), std::move(job), std::move(place), std::move(sink));
        // Goes through the sorted Json type first, so the fields of a job's error come in
        // alphabetical order, unlike those of the commands built with with_state. The answer is a
        // sorted Json as well.
        if (!outcome) co_return std::unexpected(OrderedJson(Json(outcome.error())));
        co_return OrderedJson(std::move(*outcome));
    };

    return {
        task_command(runtime, "info",
                     with_state(cells,
                                [rt](const TollanState& state) {
                                    // info reads the store and may start a login shell, so it must
                                    // not run on the coroutine's own thread. The copied Tollan
                                    // shares its slots and counts with the original.
                                    return on_pool(*rt, [cli = state.cli] { return cli.info(); });
                                })),
        task_command(runtime, "install",
                     with_state(cells, [rt](const TollanState& state,
                                            Tool which) { return state.cli.install_async(*rt, which); }),
                     tool),
        task_command(runtime, "login",
                     with_state(cells,
                                [rt](const TollanState& state, Tool which, std::optional<shell::Channel> on_address) {
                                    // The address goes to the page while the sign-in waits; a page
                                    // that has gone away does not end the sign-in.
                                    AddressSink sink;
                                    if (on_address) {
                                        // The channel is captured by copy because `on_address` is
                                        // a parameter of this plain lambda: it is gone once the
                                        // lambda has returned the awaitable, while the sink is
                                        // still needed during the sign-in.
                                        sink = [channel = *on_address](const std::string& address) {
                                            try {
                                                channel.send(address);
                                            } catch (const std::exception&) {}
                                        };
                                    }
                                    return login(state.cli, *rt, which, std::move(sink));
                                }),
                     tool, shell::arg::OptionalChannel{"onAddress"}),
        sync_command(
            "cancel_login",
            [cells](Tool which) -> std::expected<void, Json> {
                auto state = cells->tollan();
                if (!state) return std::unexpected(Json(missing_state));
                // Succeeds even when no sign-in is pending, since cancel_login then does nothing.
                // It only signals and does not wait for the sign-in to end.
                state->cli.cancel_login(which);
                return {};
            },
            tool),
        task_command(runtime, "auth_status",
                     with_state(cells, [rt](const TollanState& state,
                                            Tool which) { return auth_status(state.cli, *rt, which); }),
                     tool),
        task_command(runtime, "maintain",
                     with_state(cells,
                                [rt](const TollanState& state) -> asio::awaitable<std::expected<Maintained, Error>> {
                                    // maintain_async answers a plain Maintained, because its
                                    // failures are listed inside the record. This wrapper gives it
                                    // the expected type that with_state unpacks.
                                    co_return co_await state.cli.maintain_async(*rt);
                                })),
        task_command(
            runtime, "codex_models",
            with_state(
                cells,
                [rt](const TollanState& state) -> asio::awaitable<std::expected<std::vector<CodexModel>, Error>> {
                    // Without Codex there is simply nothing to choose from.
                    auto found = co_await state.cli.find_async(*rt, Tool::codex);
                    // The answer is an empty list and not an error, so the page needs no special
                    // case. A user's own install also counts as found when the settings allow the
                    // search.
                    if (!found) co_return std::vector<CodexModel>{};
                    // In the data root, which holds the tool store, never where the application started.
                    co_return co_await list(*rt, found->path, state.cli.config().store_dir);
                })),
        sync_command("app_update_mode",
                     [cells]() -> std::expected<std::string, Json> {
                         auto state = cells->tollan();
                         if (!state) return std::unexpected(Json(missing_state));
                         return std::string(app_update_mode_name(state->update));
                     }),
        task_command(
            runtime, "app_update_check",
            with_state(cells,
                       [rt](const TollanState& state) -> asio::awaitable<std::expected<GitUpdateStatus, Error>> {
                           // An update mode other than git ends here with update_unavailable and
                           // the detail "not_git", before any work reaches the pool.
                           auto git = git_settings(state.update);
                           if (!git) co_return std::unexpected(git.error());
                           co_return co_await git_check(*rt, *git);
                       })),
        task_command(
            runtime, "app_update_apply",
            with_state(cells,
                       [rt](const TollanState& state) -> asio::awaitable<std::expected<GitUpdateStatus, Error>> {
                           // The same gate as for the check, made again because applying can be
                           // called without a check before it.
                           auto git = git_settings(state.update);
                           if (!git) co_return std::unexpected(git.error());
                           co_return co_await git_apply(*rt, *git);
                       })),
        task_command(runtime, "run", std::move(run_row), JobsStateArgument{cells}, JobArgument{"job"},
                     shell::arg::OptionalText{"place"}, shell::arg::Channel{"onEvent"}),
    };
}

}  // namespace quill::tollan::plugin
