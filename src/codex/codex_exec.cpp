/*
 * Runs one turn of the `codex` tool and turns its JSON lines into progress, a reply or a sorted
 * failure text. codex_exec checks the request, finds the tool and starts run_turn on a strand.
 * There the model is picked first, because the configuration depends on it, and the configuration
 * then goes into the argument list. parse_exec_line reads each output line, and the last agent
 * message that is not blank becomes the reply. A finished run without a reply goes to
 * exec_failure, which opens its text with a kind such as "codex:auth:".
 */
#include "codex_exec.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/text/outside_json.h"
#include "src/codex/codex_text.h"
#include "src/codex/record_copy.h"
#include "src/data_root.h"
#include "src/files/path_rule.h"
#include "src/runners/option_checks.h"
#include "src/runners/progress.h"
#include "src/runners/tool_access.h"
#include "src/runners/turn_lines.h"
#include "tollan/core/text.h"

namespace quill::codex {
namespace {

using nlohmann::json;
using runtime::Clock;

bool given(const std::optional<std::string>& value) { return value && !value->empty(); }

// A discarded value is not an object, so a line that failed to parse gives nullopt here without a
// test of its own.
std::optional<std::string> text_of(const json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The member is returned whatever its type, so callers go on with text_of, which checks again. The
// pointer is good only while the parsed line lives.
const json* object_of(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

const std::string timeout_text = "codex:timeout: ChatGPT stopped answering, so the turn was ended; please try again";

// What the learner is told when the turn stopped before the tool answered.
std::string stop_text(const runners::TurnStop& stop) {
    // Both ways of failing before the turn got going count as "setup"; a stalled turn leaves the
    // switch for the timeout text.
    switch (stop.how) {
        case runners::TurnFailure::not_started: return "codex:setup: could not start codex (" + stop.detail + ")";
        case runners::TurnFailure::prompt_not_written:
            return "codex:setup: could not pass the prompt (" + stop.detail + ")";
        case runners::TurnFailure::stalled: break;
    }
    return timeout_text;
}

// What codex_exec has settled before the turn starts. The model is the one asked for, not yet the
// one that will run: run_turn picks that with the tool's list in hand.
struct Prepared {
    std::filesystem::path program;
    std::filesystem::path folder;
    std::optional<std::string> model;
    bool resuming = false;
};

asio::awaitable<std::expected<CodexExecResult, std::string>> run_turn(Prepared prepared, CodexRequest request,
                                                                      shell::Channel progress, TurnLimits limits) {
    // Asked for before anything else, because both the model and the effort that suits it are
    // chosen from this list.
    const auto models = co_await list_models(prepared.program);
    const auto model =
        tollan::pick_model(prepared.model ? std::optional<std::string_view>(*prepared.model) : std::nullopt, models);
    const auto config = exec_config(request.effort, request.web, model, models);
    auto args = exec_args(model, prepared.resuming ? request.resume : std::nullopt, config);

    const auto command = runners::tool_command("codex", prepared.program, std::move(args), prepared.folder);
    std::optional<std::string> thread_id;
    std::string reply;
    Failure failure;
    const auto exit =
        co_await runners::run_turn_lines(command, request.prompt, progress, limits, [&](const std::string& raw) {
            const auto line = parse_exec_line(raw);
            if (!line) return;
            if (line->type == "thread.started") {
                // The first thread id is kept for the answer; later ones are ignored.
                if (!thread_id && line->thread_id) thread_id = line->thread_id;
            } else if (line->type == "item.started") {
                // The page hears of tools by the names the Claude runner uses: a command shows as
                // Read when it starts, a search as WebSearch when it is completed.
                if (line->item_type == "command_execution") progress.send(runners::tool_message("Read"));
            } else if (line->type == "item.completed") {
                if (line->item_type == "web_search") progress.send(runners::tool_message("WebSearch"));
                if (line->item_type == "agent_message" && line->item_text) {
                    // Each later message replaces the one before: after "Let me look" and then "It
                    // is 4", the reply is "It is 4". A blank message leaves the earlier reply
                    // standing.
                    auto text = trim(*line->item_text);
                    if (!text.empty()) reply = std::move(text);
                }
            } else if (line->type == "error" || line->type == "turn.failed") {
                // Only noted here, the latest report winning. It does not end the turn, and a
                // reply makes it count for nothing.
                failure = line->failure;
            } else if (line->type == "turn.started") {
                progress.send(runners::stage_message("生成中"));
            } else if (line->type == "turn.completed") {
                progress.send(runners::stage_message("仕上げ中"));
            }
        });
    if (!exit) co_return std::unexpected(stop_text(exit.error()));
    // A reply outweighs a reported failure, the reverse of the Claude runner's rule. The exit
    // status is not consulted, so even a run that ends with zero is a failure when it brought no
    // reply.
    if (!reply.empty()) {
        // Messages are taken only once completed, so the page gets the whole reply as a single
        // delta.
        progress.send(runners::delta_message(reply));
        co_return CodexExecResult{reply, thread_id};
    }
    co_return std::unexpected(
        exec_failure(failure, tollan::without_codex_notices(exit->errors), model, prepared.resuming));
}

}  // namespace

// The same two keys as the Claude runner's answer; sessionId holds the codex thread id, or null
// when none was reported.
void to_json(json& out, const CodexExecResult& result) {
    out = json{{"text", result.text}, {"sessionId", result.session_id ? json(*result.session_id) : json(nullptr)}};
}

std::vector<std::string> exec_config(const std::optional<std::string>& effort, bool web,
                                     const std::optional<std::string>& model, const std::vector<CodexModel>& models) {
    std::vector<std::string> config = {"--ignore-user-config"};
    // Each name becomes a pair of arguments, such as "-c" and "features.apps=false".
    for (const char* feature :
         {"js_repl", "apps", "plugins", "tool_suggest", "skill_search", "memories", "in_app_browser", "in_app_chat",
          "in_app_local_automation", "multi_agent", "multi_agent_v2", "view_image", "image_generation"}) {
        config.insert(config.end(), {"-c", std::string("features.") + feature + "=false"});
    }
    // No shell, even for a turn that may look at the learner's record: the read-only
    // sandbox would still read the whole disk (see record_copy.h).
    config.insert(config.end(), {"-c", "features.shell_tool=false", "-c", "features.unified_exec=false"});
    config.insert(config.end(), {"-c", "skills.bundled.enabled=false", "-c", "skills.include_instructions=false"});
    // The value is read as TOML, so the inner quotes belong to it: the tool receives
    // web_search="live".
    config.insert(config.end(), {"-c", web ? "web_search=\"live\"" : "web_search=\"disabled\""});
    config.insert(config.end(), {"-c", "mcp_servers={}"});
    // When no effort is asked for, or the fitted one is not a plain word, the setting is left out
    // and the turn still runs.
    if (given(effort)) {
        const auto fitted =
            tollan::fit_effort(*effort, model ? std::optional<std::string_view>(*model) : std::nullopt, models);
        // The fitted effort may come from the tool's catalogue; only a plain word goes
        // into a configuration value, where quotes or brackets would change its meaning.
        if (runners::is_plain_word(fitted)) {
            config.insert(config.end(), {"-c", "model_reasoning_effort=\"" + fitted + "\""});
        }
    }
    return config;
}

// The order matters to the tool. A resumed turn reads: exec resume --json --skip-git-repo-check,
// the configuration, the sandbox setting, the model arguments, the conversation id and "-". A new
// turn lacks "resume" and the id.
std::vector<std::string> exec_args(const std::optional<std::string>& model, const std::optional<std::string>& resume,
                                   const std::vector<std::string>& config) {
    const bool resuming = given(resume);
    std::vector<std::string> args = {"exec"};
    if (resuming) args.push_back("resume");
    // run_turn needs --json for its line-by-line reading; the second flag lets the tool run in a
    // folder that is not a git repository.
    args.insert(args.end(), {"--json", "--skip-git-repo-check"});
    args.insert(args.end(), config.begin(), config.end());
    if (resuming) {
        // Both branches ask for the same read-only sandbox; a resumed turn gets it as a
        // configuration value instead of the flag.
        args.insert(args.end(), {"-c", "sandbox_mode=\"read-only\""});
    } else {
        args.insert(args.end(), {"--sandbox", "read-only"});
    }
    const auto model_args = tollan::model_args(model ? std::optional<std::string_view>(*model) : std::nullopt);
    args.insert(args.end(), model_args.begin(), model_args.end());
    // The id has to stand before the "-", since the tool tells these two apart by position alone.
    if (resuming) args.push_back(*resume);
    // Tells the tool to read the prompt from its standard input, where run_turn has it written.
    args.push_back("-");
    return args;
}

// Finds the most telling detail, then tests the kinds in a fixed order: model, lost_session, auth,
// rate_limit and last no_reply. The first match wins, so moving a test changes what is reported
// for an output that fits two kinds.
std::string exec_failure(const Failure& failure, std::string_view errors, const std::optional<std::string>& model,
                         bool resuming) {
    std::string detail;
    // Two things are tested: that the tool reported a failure, and that the report carried a
    // message. If either is lacking, the error output is searched instead.
    if (failure && *failure) {
        detail = **failure;
    } else {
        // The last telling line of the error output; lines of the MCP client's own
        // logging say nothing about the turn.
        std::size_t end = errors.size();
        // `end` is the position just past the current line. With "boom\nrmcp::x\n" it starts at 13
        // and finds an empty line, moves to 12 and skips "rmcp::x", then moves to 4 and takes
        // "boom". The test for zero keeps end - 1 from wrapping round.
        while (end > 0) {
            const auto start = errors.rfind('\n', end - 1);
            const auto from = start == std::string_view::npos ? 0 : start + 1;
            const auto line = errors.substr(from, end - from);
            const auto text = trim(line);
            if (!text.empty() && !contains(line, "rmcp::")) {
                detail = text;
                break;
            }
            if (start == std::string_view::npos) break;
            end = start;
        }
    }
    // The whole error output is searched as well as the detail, so a kind is found even when
    // another line names it. The text is in lower case, so the phrases looked for below must be
    // too.
    const std::string haystack = lower_ascii(detail + "\n" + std::string(errors));
    if (const auto refused =
            tollan::refused_model(detail, model ? std::optional<std::string_view>(*model) : std::nullopt)) {
        return "codex:model: The '" + *refused + "' model is not supported with this ChatGPT account";
    }
    // These phrases count only for a resumed turn; in a new one they fall through to the later
    // kinds.
    if (resuming && (contains(haystack, "no rollout found") || contains(haystack, "thread/resume failed"))) {
        return "codex:lost_session: the conversation to resume was not found";
    }
    if (login_gone(haystack)) return "codex:auth: not logged in to ChatGPT (" + first_line(detail, 120) + ")";
    if (contains(haystack, "usage limit") || contains(haystack, "rate limit") ||
        contains(haystack, "too many requests")) {
        return "codex:rate_limit: usage limit reached (" + first_line(detail, 120) + ")";
    }
    // The detail is still empty when no message was reported and the error output held only blank
    // lines or lines with "rmcp::".
    if (!detail.empty()) return "codex:no_reply: " + first_line(detail, 200);
    return "codex:no_reply: ChatGPT returned no reply";
}

// Gives nullopt for text that does not parse, for a missing type and for types not listed here;
// run_turn passes over such lines.
std::optional<ExecLine> parse_exec_line(std::string_view text) {
    const json parsed = text::outside_json_or_discarded(trim(text));
    const auto type = text_of(parsed, "type");
    if (!type) return std::nullopt;
    ExecLine line{*type, {}, {}, {}, {}};
    if (*type == "thread.started") {
        line.thread_id = text_of(parsed, "thread_id");
    } else if (*type == "item.started" || *type == "item.completed") {
        // Without an item the line is still returned, with these fields empty; run_turn's
        // comparisons then simply fail.
        if (const json* item = object_of(parsed, "item")) {
            line.item_type = text_of(*item, "type");
            line.item_text = text_of(*item, "text");
        }
    } else if (*type == "error") {
        // The two failure events differ in shape: "error" has its message at the top level, while
        // "turn.failed" keeps it one level down, as in {"error":{"message":"..."}}.
        line.failure = text_of(parsed, "message");
    } else if (*type == "turn.failed") {
        const json* error = object_of(parsed, "error");
        line.failure = error ? text_of(*error, "message") : std::nullopt;
    } else if (*type != "turn.started" && *type != "turn.completed") {
        // A type that run_turn is to handle must be let through here as well, or its branch there
        // is not reached.
        return std::nullopt;
    }
    return line;
}

asio::awaitable<std::expected<CodexExecResult, std::string>> codex_exec(CodexRequest request, shell::Channel progress,
                                                                        TurnLimits limits) {
    auto folder = given(request.cwd) ? files::resolve_within_worktree(*request.cwd) : app::project_root();
    if (!folder) co_return std::unexpected(folder.error());
    if (given(request.model) && !runners::is_model_name(*request.model)) {
        co_return std::unexpected("codex_exec: not a model name: " + *request.model);
    }
    if (given(request.effort) && !runners::is_effort(*request.effort)) {
        co_return std::unexpected("codex_exec: not a reasoning effort: " + *request.effort);
    }
    if (given(request.resume) && !runners::is_conversation_id(*request.resume)) {
        co_return std::unexpected(std::string("codex_exec: not a conversation id"));
    }
    const auto access = runners::tool_access();
    const auto program = access.find("codex");
    if (!program) co_return std::unexpected(std::string("codex:setup: ChatGPT (Codex) is not installed"));
    // Held by name so that it lasts until the awaited turn below has ended.
    const auto in_use = access.begin("codex");

    // exec_config turns the tool's shell off, so for a turn about the learner's record the prompt
    // itself is rewritten from the record folder. This has to happen before the request is moved
    // into run_turn.
    if (request.learner_data) {
        const auto root = app::project_root();
        if (!root) co_return std::unexpected(root.error());
        request.prompt = with_record_copy(request.prompt, *root / ".quill" / "audit");
    }

    // The model is copied and `resuming` worked out while the request is still whole; it is moved
    // away below. An empty resume counts as a new conversation.
    Prepared prepared{*program, std::move(*folder), request.model, given(request.resume)};
    auto executor = co_await asio::this_coro::executor;
    co_return co_await asio::co_spawn(asio::make_strand(executor),
                                      run_turn(std::move(prepared), std::move(request), progress, limits),
                                      asio::use_awaitable);
}

}  // namespace quill::codex
