/*
 * Runs one chat turn through the Claude Code CLI as a child process and answers whether that CLI
 * is present and signed in. `chat` checks the request and builds the arguments, registers the run
 * so that it can be stopped, and hands a `Turn` to `run_turn` on a strand. There the prompt goes
 * in through the child's input, and each output line passes through `parse_stream_line` into
 * items, which `take` either sends to the event sink or gathers in a `RunState`. `finish` then
 * turns that state, the exit status and the error output into one reply or one error. The order
 * matters: arguments are checked before anything is registered or started, and the run is
 * unregistered before its own notifier is raised.
 */
#include "claude_cli.h"

#include <algorithm>
#include <array>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/text/outside_json.h"
#include "tollan/core/launch.h"
#include "tollan/run/cells.h"
#include "tollan/run/claude_failure.h"
#include "tollan/run/json_fields.h"
#include "tollan/run/line_child.h"

namespace quill::tollan::run::claude_cli {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using runtime::Clock;

// An empty string counts as absent, so an empty model or session id adds no option and passes the
// checks.
bool given(const std::optional<std::string>& value) { return value && !value->empty(); }

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Plain ASCII ranges, so the answer does not depend on the locale and a byte of a multi-byte
// character is refused.
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

using json_fields::member;

// Walks down one key per step and ends with nothing at the first missing key. With {"event",
// "delta", "text"} it reads `text` inside `delta` inside `event`. A value that is there but is not
// a string also counts as missing, so callers compare the answer without checking types.
std::optional<std::string> text_at(const Json& object, std::initializer_list<std::string_view> path) {
    const Json* at = &object;
    for (const auto key : path) {
        at = member(*at, key);
        if (!at) return std::nullopt;
    }
    if (!at->is_string()) return std::nullopt;
    return at->get<std::string>();
}

// Counts are never negative here: 12 gives 12, while -3, 1.5, a string or a missing key gives 0.
// The signed branch takes a non-negative number that the JSON value happens to hold as signed.
std::uint64_t count_at(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) return 0;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
    return 0;
}

std::string backslashes_to_slashes(std::string text) {
    std::ranges::replace(text, '\\', '/');
    return text;
}

// What follows `folder` in `path` when it is a leading path prefix of it.
std::optional<std::string> below(std::string_view path, const fs::path& folder) {
    // The comparison is on text alone: the folder is taken with forward slashes and its trailing
    // slashes are dropped, but a lone "/" is kept so that the root stays a prefix.
    std::string prefix = folder.generic_string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix.empty()) return std::nullopt;
    // The folder itself is within the folder; its remainder is the empty string, which differs
    // from no match.
    if (path == prefix) return std::string();
    // The root already ends in its separator, so the boundary test below would look one character
    // too far.
    if (prefix == "/") return std::string(path.substr(1));
    // The character after the prefix must be a separator. For the folder "/w/app",
    // "/w/app/src/a.cpp" gives "src/a.cpp", but "/w/apple/x" has 'l' at index 6 and is no match.
    if (!path.starts_with(prefix) || path.size() <= prefix.size() || path[prefix.size()] != '/') return std::nullopt;
    return std::string(path.substr(prefix.size() + 1));
}

// Each tool whose use is recorded, with the key of its input that becomes `ToolUse::detail`. A
// tool not listed here still sends its start event but leaves no entry in `used`.
const std::array<std::pair<std::string_view, std::string_view>, 5> reported_tools = {{
    {"WebSearch", "query"},
    {"WebFetch", "url"},
    {"Read", "file_path"},
    {"Grep", "pattern"},
    {"Glob", "pattern"},
}};

std::string event_text(Json event) { return event.dump(); }

// Whole seconds, cut off and not rounded: 1500 ms reads as "1".
std::string seconds_text(Clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// All that a running turn needs, moved into the coroutine's frame so that nothing refers back to
// the caller. `guard` is a pointer so that `run_turn` can end the registration before the turn
// itself is over; `in_use` is held untyped because it only has to live as long as the turn.
struct Turn {
    runtime::Command command;
    std::string prompt;
    fs::path workdir;
    std::unique_ptr<RunGuard> guard;
    std::shared_ptr<void> in_use;
    EventSink sink;
    ChatLimits limits;
};

void send(const EventSink& sink, const std::string& text) {
    if (sink) sink(text);
}

// Applies one item. Deltas, tool starts and reports go out at once, so the listener sees them in
// the order of the output; the rest waits in `state` for `finish`. The visit has no final else, so
// a new kind of item would be dropped silently until it gets a branch here.
void take(RunState& state, const Turn& turn, StreamItem item) {
    std::visit(
        [&](auto&& got) {
            using Kind = std::decay_t<decltype(got)>;
            if constexpr (std::is_same_v<Kind, item::TextDelta>) {
                // Kept as well as sent: `finish` uses the joined deltas as the reply when the
                // result text is empty.
                state.deltas += got.text;
                send(turn.sink, event_text(Json{{"kind", "delta"}, {"text", got.text}}));
            } else if constexpr (std::is_same_v<Kind, item::ToolStart>) {
                send(turn.sink, event_text(Json{{"kind", "tool"}, {"name", got.name}}));
            } else if constexpr (std::is_same_v<Kind, item::ToolUsed>) {
                // A Read outside the working folder comes back as nothing and is left out of
                // `used`.
                if (auto kept = within_workdir(turn.workdir, std::move(got.use))) {
                    state.result.used.push_back(std::move(*kept));
                }
            } else if constexpr (std::is_same_v<Kind, item::Result>) {
                state.result_seen = true;
                state.result.text = std::move(got.text);
            } else if constexpr (std::is_same_v<Kind, item::SessionId>) {
                // The first id stays. Many lines of one turn may carry an id, and later ones do
                // not replace it.
                if (!state.result.session_id) state.result.session_id = std::move(got.id);
            } else if constexpr (std::is_same_v<Kind, item::MissingSession>) {
                state.missing_session = true;
            } else if constexpr (std::is_same_v<Kind, item::Failure>) {
                // The last failure wins, unlike the session id.
                state.failure = std::move(got.error);
            } else if constexpr (std::is_same_v<Kind, item::RateLimitRejected>) {
                state.rate_limit_rejected = true;
            } else if constexpr (std::is_same_v<Kind, item::Report>) {
                send(turn.sink, got.text);
            }
        },
        std::move(item));
}

// The turn itself, on its own strand.
asio::awaitable<std::expected<ChatResult, AiError>> run_turn(Turn turn) {
    // `chat` spawns this coroutine on the strand, so the executor found here is that strand, and
    // the child shares it with the run guard.
    auto strand = co_await asio::this_coro::executor;
    auto started = LineChild::start(strand, turn.command);
    if (!started) co_return std::unexpected(AiError::with_detail(AiCode::claude_start_failed, started.error()));
    auto child = *started;

    // Writing is bounded too: a CLI that never reads its input must not hold the job.
    auto written = co_await child->write(turn.prompt, Clock::now() + turn.limits.idle);
    // Closing the input tells the CLI that the prompt is complete. It is done before the result of
    // the write is looked at, so a failed write closes it too.
    child->close_input();
    if (!written) {
        // The whole tree is killed before the wait, so the settle limit is spent on a child that
        // is already ending.
        child->kill_tree();
        co_await child->finish(turn.limits.settle);
        co_return std::unexpected(AiError::with_detail(AiCode::claude_prompt_failed, written.error()));
    }
    child->collect_errors();
    send(turn.sink, event_text(Json{{"kind", "stage"}, {"stage", "generating"}}));

    // A stop reaches the read through the child; a stop given before this point is
    // kept by the notifier and ends the first read.
    const runtime::Notifier stop = turn.guard->stopped();
    child->watch(stop);

    RunState state;
    // The overall limit starts here, after the prompt was written; the write had its own idle
    // limit.
    const auto deadline = Clock::now() + turn.limits.overall;
    for (;;) {
        // The idle limit starts anew with each line, the overall one does not. With the default
        // limits, a line read 1000 seconds in would allow idling until 1300, but the deadline at
        // 1200 comes first.
        auto next = co_await child->next_line(std::min(deadline, Clock::now() + turn.limits.idle));
        // The end of the output says nothing of success; `finish` judges that from the gathered
        // state and the exit status.
        if (next.how == LineChild::Read::ended) break;
        if (next.how == LineChild::Read::stopped) {
            child->kill_tree();
            state.stopped = true;
            break;
        }
        // The read does not tell which of the two limits passed, so the clock is compared with the
        // deadline to choose the message.
        if (next.how == LineChild::Read::timed_out) {
            child->kill_tree();
            state.timed_out = Clock::now() >= deadline
                                  ? "the run passed its limit of " + seconds_text(turn.limits.overall) +
                                        " seconds in all and was stopped"
                                  : "no output for " + seconds_text(turn.limits.idle) + " seconds: the run was stopped";
            break;
        }
        // One line may give no item or several, and they are applied in the order they were
        // parsed.
        for (auto& item : parse_stream_line(next.line)) take(state, turn, std::move(item));
    }

    // Unregistered first: a stop from now on finds nothing. The run's own notifier is
    // then raised to end the watch; nobody else can reach it any more.
    turn.guard.reset();
    stop.notify();
    // Reached after a kill as well, so the child's exit is waited for on each way out of the loop.
    // The state outranks the exit status where it already holds a stop, a timeout or a failure.
    const auto exit = co_await child->finish(turn.limits.settle);
    co_return finish(std::move(state), exited_with_zero(exit.status), exit.errors);
}

}  // namespace

void to_json(Json& json, const AiStatus& status) {
    json = Json{{"available", status.available}, {"provider", "claude-code-cli"}, {"loggedIn", status.logged_in}};
    if (status.account) json["account"] = *status.account;
    if (status.problem) json["problem"] = *status.problem;
}

// Extra arguments for a request relayed from another agent; none for an ordinary one. A relayed
// request must either name a known toolset or set `tools` to false. With `relay` true, an unknown
// toolset and `tools` absent, it is refused, because it would otherwise run with the CLI's default
// tools.
std::expected<std::vector<std::string>, AiError> relay_args(const ChatRequest& request) {
    if (!request.relay.value_or(false)) return std::vector<std::string>{};
    const auto toolset = request.toolset.value_or("");
    const bool named = toolset == "web" || toolset == "read" || toolset == "consult";
    if (!named && request.tools.value_or(true)) {
        return std::unexpected(AiError::unexpected("a relayed request must name its tools"));
    }
    // These come on top of what `tool_args` gives: the disallowed list names the shell and the
    // writing tools whichever toolset was chosen.
    return std::vector<std::string>{"--setting-sources", "project",           "--permission-mode",
                                    "dontAsk",           "--disallowedTools", "Bash Edit Write NotebookEdit"};
}

// The id becomes an argument of the CLI, so it must not begin with '-' or it could be read as an
// option. "a1-b_2" passes; "-a1", "a.b" and 101 characters do not.
bool session_id_is_safe(std::string_view id) {
    if (id.empty() || id.size() > 100 || !ascii_alnum(id.front())) return false;
    return std::ranges::all_of(id, [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; });
}

std::expected<void, AiError> check_resume(const ChatRequest& request) {
    if (given(request.resume) && !session_id_is_safe(*request.resume)) {
        return std::unexpected(AiError::unexpected("the conversation id is not one a CLI gave"));
    }
    return {};
}

bool model_is_safe(std::string_view model) {
    if (model.empty() || model.size() > 100 || !ascii_alnum(model.front())) return false;
    return std::ranges::all_of(model, [](char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

// The request's `instructions` come first, then `append_system_prompt`, with an empty line
// between: "A" and "B" give "A\n\nB". A blank piece is skipped so that it leaves no stray gap; a
// kept piece is not trimmed. With no piece left the option is omitted altogether.
std::optional<std::string> system_prompt(const ChatRequest& request) {
    std::vector<std::string> pieces;
    for (const auto* piece : {&request.instructions, &request.append_system_prompt}) {
        if (*piece && !blank(**piece)) pieces.push_back(**piece);
    }
    if (pieces.empty()) return std::nullopt;
    std::string joined = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) joined += "\n\n" + pieces[i];
    return joined;
}

// Turns the toolset into CLI options. `--tools` takes a comma-separated list of the tools that
// exist for the turn, `--allowedTools` the ones that run without asking, here separated by spaces.
// The web tools appear in both, since nobody is there to answer a permission prompt in print mode.
std::vector<std::string> tool_args(const ChatRequest& request) {
    const auto toolset = request.toolset.value_or("");
    if (toolset == "web") {
        return {"--tools", "WebSearch,WebFetch", "--allowedTools", "WebSearch WebFetch", "--strict-mcp-config"};
    }
    if (toolset == "read") return {"--tools", "Read,Grep,Glob", "--strict-mcp-config"};
    if (toolset == "consult") {
        return {"--tools", "Read,Grep,Glob,Task,WebSearch,WebFetch", "--allowedTools", "WebSearch WebFetch",
                "--strict-mcp-config"};
    }
    // No MCP server of the user's own setup joins a job, whatever its name.
    if (!request.tools.value_or(true)) return {"--tools", "", "--strict-mcp-config"};
    // No toolset and no ban: the CLI keeps its own built-in tools.
    return {"--strict-mcp-config"};
}

// The match is exact, so "High" is ignored and not refused. Turning thinking off drops the effort
// too, even a valid one.
std::optional<std::string> effort_of(const ChatRequest& request) {
    if (!request.thinking.value_or(true) || !request.effort) return std::nullopt;
    constexpr std::array<std::string_view, 5> efforts = {"low", "medium", "high", "xhigh", "max"};
    if (std::ranges::find(efforts, *request.effort) == efforts.end()) return std::nullopt;
    return *request.effort;
}

// The checks run before the list is begun, so a refused request yields an error and never a
// partial list. The prompt is not among the arguments; it goes through the child's input. Turning
// thinking off is not here either, as `chat` does that through the environment.
std::expected<std::vector<std::string>, AiError> chat_args(const ChatRequest& request) {
    auto relay = relay_args(request);
    if (!relay) return std::unexpected(relay.error());
    if (auto resume = check_resume(request); !resume) return std::unexpected(resume.error());
    if (given(request.model) && !model_is_safe(*request.model)) {
        return std::unexpected(AiError::unexpected("the model name is not one the AI offers"));
    }

    // In print mode the stream-JSON format needs `--verbose`. The partial messages are what bring
    // the `stream_event` lines from which `parse_stream_line` takes the text deltas and tool
    // starts.
    std::vector<std::string> args = {"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages"};
    if (given(request.model)) args.insert(args.end(), {"--model", *request.model});
    if (given(request.resume)) args.insert(args.end(), {"--resume", *request.resume});
    if (auto prompt = system_prompt(request)) args.insert(args.end(), {"--append-system-prompt", std::move(*prompt)});
    for (auto& arg : tool_args(request)) args.push_back(std::move(arg));
    for (auto& arg : *relay) args.push_back(std::move(arg));
    if (auto effort = effort_of(request)) args.insert(args.end(), {"--effort", std::move(*effort)});
    return args;
}

// Renames the CLI's counters for the listener. A counter that is missing is reported as 0, so the
// event has the same keys each time.
std::string usage_report(const Json& usage) {
    return event_text(Json{{"kind", "usage"},
                           {"inputTokens", count_at(usage, "input_tokens")},
                           {"outputTokens", count_at(usage, "output_tokens")},
                           {"cacheReadTokens", count_at(usage, "cache_read_input_tokens")},
                           {"cacheWriteTokens", count_at(usage, "cache_creation_input_tokens")}});
}

// Without a status there is nothing to report. The other three values are optional and become null
// when missing or of the wrong type, so a listener can count on the keys being there.
std::optional<std::string> rate_limit_report(const Json& info) {
    const auto status = text_at(info, {"status"});
    if (!status) return std::nullopt;
    Json event{{"kind", "rate_limit"}, {"status", *status}};
    const auto window = text_at(info, {"rateLimitType"});
    event["window"] = window ? Json(*window) : Json(nullptr);
    const Json* resets = member(info, "resetsAt");
    event["resetsAt"] = resets && resets->is_number_integer() ? *resets : Json(nullptr);
    const Json* utilization = member(info, "utilization");
    // Taken as a double whichever way it was written, so an integer 1 is sent as 1.0.
    event["utilization"] = utilization && utilization->is_number() ? Json(utilization->get<double>()) : Json(nullptr);
    return event_text(std::move(event));
}

// The sign-in failures have codes of their own and drop the CLI's message; a usage limit keeps it
// as detail. The remaining kinds leave the switch and become `claude_failed`, also with the
// message as detail, which `finish` relies on when it turns such a failure into a usage limit.
AiError failure(const FailedTurn& failed) {
    switch (failed.kind) {
        case ClaudeFailure::signed_out: return AiError::of(AiCode::claude_logged_out);
        case ClaudeFailure::sign_in_rejected: return AiError::of(AiCode::claude_login_expired);
        case ClaudeFailure::limited: return AiError::with_detail(AiCode::claude_usage_limit, failed.message);
        case ClaudeFailure::offline:
        case ClaudeFailure::lost_session:
        case ClaudeFailure::other: break;
    }
    return AiError::with_detail(AiCode::claude_failed, failed.message);
}

// Turns one output line into items without touching any state. Lines that are not JSON objects,
// and types not named below, give nothing or just their session id, so unknown output does not
// break a turn.
std::vector<StreamItem> parse_stream_line(std::string_view text) {
    std::vector<StreamItem> items;
    const Json line = text::outside_json_or_discarded(text);
    if (!line.is_object()) return items;
    const auto type = text_at(line, {"type"});
    // Asked first, because a failed turn can arrive on a line that otherwise looks like a normal
    // one. Such a line gives exactly one item; its session id, text and usage are not read.
    if (const auto failed = failed_turn(line)) {
        if (failed->kind == ClaudeFailure::lost_session) {
            items.emplace_back(item::MissingSession{});
        } else {
            items.emplace_back(item::Failure{failure(*failed)});
        }
        return items;
    }
    if (auto session = text_at(line, {"session_id"})) items.emplace_back(item::SessionId{std::move(*session)});
    if (type == "result") {
        // A result line without a text gives no `Result`, so `result_seen` stays false and the
        // exit status decides.
        if (auto result = text_at(line, {"result"})) items.emplace_back(item::Result{std::move(*result)});
        if (const Json* usage = member(line, "usage")) items.emplace_back(item::Report{usage_report(*usage)});
    } else if (type == "assistant") {
        // The complete message carries each tool's full input, so the used tools are taken here.
        // The `content_block_start` below names the tool as it begins and serves only the progress
        // event.
        const Json* content = line.contains("message") ? member(line["message"], "content") : nullptr;
        if (!content || !content->is_array()) return items;
        for (const Json& block : *content) {
            if (text_at(block, {"type"}) != "tool_use") continue;
            const auto name = text_at(block, {"name"});
            if (!name) continue;
            const auto tool =
                std::ranges::find(reported_tools, *name, &std::pair<std::string_view, std::string_view>::first);
            if (tool == reported_tools.end()) continue;
            const auto detail = text_at(block, {"input", tool->second});
            // A use without a telling detail is left out, not recorded with an empty one.
            if (detail && !blank(*detail)) items.emplace_back(item::ToolUsed{ToolUse{*name, *detail}});
        }
    } else if (type == "stream_event") {
        const auto event_type = text_at(line, {"event", "type"});
        // Other deltas, such as thinking or pieces of a tool's input, are passed over, so they
        // reach neither the listener nor the fallback text. A missing type is an empty optional
        // and compares unequal.
        if (event_type == "content_block_delta" && text_at(line, {"event", "delta", "type"}) == "text_delta") {
            if (auto delta = text_at(line, {"event", "delta", "text"})) {
                items.emplace_back(item::TextDelta{std::move(*delta)});
            }
        } else if (event_type == "content_block_start" &&
                   text_at(line, {"event", "content_block", "type"}) == "tool_use") {
            if (auto name = text_at(line, {"event", "content_block", "name"})) {
                items.emplace_back(item::ToolStart{std::move(*name)});
            }
        }
    } else if (type == "rate_limit_event") {
        if (const Json* info = member(line, "rate_limit_info")) {
            if (auto report = rate_limit_report(*info)) items.emplace_back(item::Report{std::move(*report)});
            // A rejection gives a mark beside the report. The mark alone does not fail the turn;
            // `finish` uses it to name the cause once the turn has failed.
            if (text_at(*info, {"status"}) == "rejected") items.emplace_back(item::RateLimitRejected{});
        }
    }
    return items;
}

// Only the detail of a Read is rewritten; a Grep or Glob pattern is no path, and replacing its
// backslashes would change its meaning.
std::optional<ToolUse> within_workdir(const fs::path& workdir, ToolUse use) {
    if (use.tool != "Read") return use;
    if (!fs::path(use.detail).is_absolute()) {
        use.detail = backslashes_to_slashes(std::move(use.detail));
        return use;
    }
    auto rest = below(use.detail, workdir);
    if (!rest) {
        std::error_code error;
        // The CLI may name a file by its real path while `workdir` goes through a symbolic link,
        // so the resolved folder is tried second. If it cannot be resolved, the file counts as
        // outside.
        const auto canonical = fs::canonical(workdir, error);
        if (!error) rest = below(use.detail, canonical);
    }
    if (!rest) return std::nullopt;
    std::string remainder = std::move(*rest);
    while (!remainder.empty() && (remainder.front() == '/' || remainder.front() == '\\')) remainder.erase(0, 1);
    use.detail = backslashes_to_slashes(std::move(remainder));
    return use;
}

// Settles the outcome, strongest cause first: a stop, a passed limit, a reported failure, a lost
// session, a reply, and last the error output. The order matters because a killed child may leave
// failures or a bad exit status behind, and these must not hide why it was killed.
std::expected<ChatResult, AiError> finish(RunState state, bool exit_success, std::string_view errors) {
    if (state.stopped) return std::unexpected(AiError::of(AiCode::stopped));
    if (state.timed_out) return std::unexpected(AiError::with_detail(AiCode::claude_failed, *state.timed_out));
    if (state.failure) {
        // A general failure after a rejected rate limit is reported as the usage limit, with its
        // message kept. Failures with a more exact code, such as a lost sign-in, stay as they are.
        if (state.failure->code() == AiCode::claude_failed && state.rate_limit_rejected) {
            return std::unexpected(
                AiError::with_detail(AiCode::claude_usage_limit, state.failure->values().at("detail")));
        }
        return std::unexpected(std::move(*state.failure));
    }
    if (state.missing_session) {
        // A lost session is an answer, not an error: the caller gets an otherwise empty result
        // with `resume_failed` set and nothing gathered so far.
        ChatResult lost;
        lost.resume_failed = true;
        return lost;
    }
    // A result that was seen counts even if the CLI then exits with an error.
    if (exit_success || state.result_seen) {
        // When the result text is missing or empty, the text already streamed becomes the reply.
        if (state.result.text.empty()) state.result.text = std::move(state.deltas);
        return std::move(state.result);
    }
    // From here the CLI failed without saying so in its stream, so its error output is the only
    // explanation; with nothing there either, the plain exit error is left.
    const auto detail = trimmed(errors);
    if (state.rate_limit_rejected) return std::unexpected(AiError::with_detail(AiCode::claude_usage_limit, detail));
    if (!detail.empty()) return std::unexpected(AiError::with_detail(AiCode::claude_failed, detail));
    return std::unexpected(AiError::of(AiCode::claude_exited));
}

asio::awaitable<std::expected<ChatResult, AiError>> chat(ChatRequest request, fs::path workdir, const AiRuns& runs,
                                                         EventSink sink, ChatLimits limits) {
    auto args = chat_args(request);
    if (!args) co_return std::unexpected(args.error());

    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    // A missing run id becomes the empty key. The guard is owned here until it moves into the
    // turn, so an early return below destroys it.
    auto guard = RunGuard::enter(runs, request.run_id.value_or(""), strand);
    if (!guard) co_return std::unexpected(guard.error());

    auto manager = cell::get();
    if (!manager) co_return std::unexpected(manager.error());
    const auto found = manager->find(Tool::claude);
    if (!found) co_return std::unexpected(AiError::of(AiCode::claude_not_found));
    // Held through the turn's frame, so that it lasts until the turn is over and not just until
    // this function has started it.
    auto in_use = std::make_shared<InUse>(manager->begin(Tool::claude));

    auto command = async_command(Tool::claude, found->path);
    // Appended, not assigned, so that arguments `async_command` may have put there stay in front.
    command.args.insert(command.args.end(), std::make_move_iterator(args->begin()),
                        std::make_move_iterator(args->end()));
    command.working_dir = workdir;
    if (!request.thinking.value_or(true)) {
        auto& environment = *command.environment;
        // An inherited entry is removed first, so that the variable appears once and the 0 is the
        // value that counts.
        std::erase_if(environment, [](const std::string& entry) { return entry.starts_with("MAX_THINKING_TOKENS="); });
        environment.push_back("MAX_THINKING_TOKENS=0");
    }

    Turn turn{.command = std::move(command),
              .prompt = std::move(request.prompt),
              .workdir = std::move(workdir),
              .guard = std::move(*guard),
              .in_use = std::move(in_use),
              .sink = std::move(sink),
              .limits = limits};
    // The turn runs on the strand while the caller waits on its own executor; the moved `Turn` is
    // the coroutine's from here on.
    co_return co_await asio::co_spawn(strand, run_turn(std::move(turn)), asio::use_awaitable);
}

// A missing CLI or a missing sign-in is an answer with `problem` set; an error is returned only
// when the tool manager cannot be had.
std::expected<AiStatus, AiError> status(std::chrono::milliseconds limit) {
    auto manager = cell::get();
    if (!manager) return std::unexpected(manager.error());
    AiStatus answer;
    const auto found = manager->find(Tool::claude);
    if (!found) {
        answer.problem = AiError::of(AiCode::claude_cli_missing);
        return answer;
    }
    answer.available = true;
    auto command = blocking_command(Tool::claude, found->path);
    command.args.insert(command.args.end(), {"auth", "status", "--json"});
    const auto finished = runtime::run_to_end(command, "", limit);
    if (finished && !finished->timed_out) {
        const Json output = text::outside_json_or_discarded(finished->out);
        // Only a JSON true counts; the string "true" or the number 1 does not.
        if (const Json* logged_in = member(output, "loggedIn"); logged_in && *logged_in == true) {
            answer.logged_in = true;
            answer.account = text_at(output, {"email"});
            return answer;
        }
    }
    // Each other ending arrives here: a query that did not run or ran too long, unreadable output,
    // or no sign-in. `available` stays true, since the CLI was found.
    answer.problem = AiError::of(AiCode::claude_logged_out);
    return answer;
}

}  // namespace quill::tollan::run::claude_cli
