/*
 * Runs one turn of the `claude` tool and signs the tool out. claude_exec checks the request,
 * builds the arguments, settles the working folder and then hands over to run_turn on a strand of
 * its own. There each output line goes through parse_stream_line, and what it yields is either
 * kept for the result or sent to the page as progress. Once the tool has ended, a stopped run is
 * reported first, then a failure the tool itself announced, and only then do the exit status and
 * the text decide.
 */
#include "claude_runner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/fs/system_error.h"
#include "platform/text/outside_json.h"
#include "src/data_root.h"
#include "src/files/path_rule.h"
#include "src/runners/option_checks.h"
#include "src/runners/progress.h"
#include "src/runners/tool_access.h"
#include "src/runners/turn_lines.h"
#include "tollan/run/line_child.h"

namespace quill::claude {
namespace {

using nlohmann::json;
using runtime::Clock;

// A request naming a tool outside this list is refused as a whole. The three file tools are also
// spelled out in reads_files and permission_rule: another file tool added only here would run
// outside the record folder, under a rule without a path.
constexpr std::array<std::string_view, 5> usable_tools = {"WebSearch", "WebFetch", "Read", "Grep", "Glob"};

// An empty string counts as an option left out: it is neither checked nor passed to the tool.
bool given(const std::optional<std::string>& value) { return value && !value->empty(); }

const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Follows the keys from the outside in: {"event", "delta", "text"} finds "Hi" in
// {"event":{"delta":{"text":"Hi"}}}. A missing key, a step that is not an object, or an end that
// is not a string gives nullopt, so callers need no checks of their own.
std::optional<std::string> text_at(const json& object, std::initializer_list<std::string_view> path) {
    const json* at = &object;
    for (const auto key : path) {
        at = member(*at, key);
        if (!at) return std::nullopt;
    }
    if (!at->is_string()) return std::nullopt;
    return at->get<std::string>();
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    // A text of blanks alone must leave here, since substr from npos would throw.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

bool reads_files(const ClaudeRequest& request) {
    return std::ranges::any_of(request.allowed_tools, [](const std::string& tool) {
        return tool == "Read" || tool == "Grep" || tool == "Glob";
    });
}

// The tool reads anything below its working folder without asking, whatever its rules say;
// so a turn that may read files runs in the study record's folder, where nothing else lies.
std::expected<std::filesystem::path, std::string> working_folder(const ClaudeRequest& request,
                                                                 const std::filesystem::path& record_folder) {
    if (reads_files(request)) {
        // A folder of the caller's choosing would widen what the tool reads unasked, so it is
        // refused rather than quietly replaced.
        if (given(request.cwd))
            return std::unexpected(std::string("claude_exec: 記録を読む会話では作業フォルダを指定できません"));
        std::error_code made;
        // A folder that already exists is no error. A missing one has to be made, because the tool
        // is started in it.
        std::filesystem::create_directories(record_folder, made);
        if (made) return std::unexpected("mkdir failed: " + fs::system_error_text(made.value()));
        return record_folder;
    }
    if (given(request.cwd)) return files::resolve_within_worktree(*request.cwd);
    return app::project_root();
}

// The tool's rule for one allowed tool: the web tools as they are, the file tools only
// under the study record's folder ("//" starts an absolute path in the tool's rules).
std::string permission_rule(const std::string& tool, const std::filesystem::path& record_folder) {
    if (tool != "Read" && tool != "Grep" && tool != "Glob") return tool;
    return tool + "(/" + record_folder.string() + "/**)";
}

const std::string timeout_text = "claude timeout: AI の応答が途中で止まったので打ち切りました。もう一度試してください";

// What the learner is told when the turn stopped before the tool answered.
std::string stop_text(const runners::TurnStop& stop) {
    // A stalled turn leaves the switch and gets the fixed text, without its detail.
    switch (stop.how) {
        case runners::TurnFailure::not_started: return "claude 起動失敗: " + stop.detail;
        case runners::TurnFailure::prompt_not_written: return "prompt 送信失敗: " + stop.detail;
        case runners::TurnFailure::stalled: break;
    }
    return timeout_text;
}

// The turn itself, on its own strand.
asio::awaitable<std::expected<ClaudeResult, std::string>> run_turn(std::filesystem::path program,
                                                                   std::vector<std::string> args,
                                                                   std::filesystem::path folder, std::string prompt,
                                                                   shell::Channel progress, TurnLimits limits) {
    const auto command = runners::tool_command("claude", program, std::move(args), std::move(folder));
    ClaudeResult result;
    std::optional<tollan::run::FailedTurn> failure;
    std::string last_stage;
    // The handler changes this coroutine's locals by reference. They stay alive across the
    // co_await and are read only after it.
    const auto exit = co_await runners::run_turn_lines(command, prompt, progress, limits, [&](const std::string& raw) {
        auto line = parse_stream_line(raw);
        if (line.failure) failure = std::move(line.failure);
        // The reply comes from the result line alone; the deltas go to the page and are not
        // gathered here. A later result line replaces an earlier one.
        if (line.result) result.text = std::move(*line.result);
        // The first session id seen is kept, though later lines may carry one too.
        if (!result.session_id && line.session_id) result.session_id = std::move(line.session_id);
        // A stage is sent only when it differs from the last one sent, so two api_retry lines in a
        // row show 再試行中 once.
        if (line.stage && *line.stage != last_stage) {
            last_stage = *line.stage;
            progress.send(runners::stage_message(last_stage));
        }
        if (line.delta) progress.send(runners::delta_message(*line.delta));
        if (line.tool) progress.send(runners::tool_message(*line.tool));
    });
    if (!exit) co_return std::unexpected(stop_text(exit.error()));
    // The tool says the turn failed, whatever its exit status and any text before.
    if (failure) co_return std::unexpected(failed_turn_text(*failure));
    // A reply outweighs a non-zero exit status, and a zero status is a success even with an empty
    // text. Only a non-zero exit without text goes on to the error below.
    if (tollan::run::exited_with_zero(exit->status) || !result.text.empty()) co_return result;
    // The tool's error output explains the failure; when it is blank, the learner is pointed to
    // the sign-in instead.
    std::string detail = trimmed(exit->errors);
    if (detail.empty()) detail = "claude のサインイン状態 (Keychain) を確認してください";
    co_return std::unexpected("claude 実行失敗 (code " + tollan::run::exit_code_text(exit->status) + "): " + detail);
}

}  // namespace

// sessionId is written as null when there is none, so both keys are present in each answer.
void to_json(json& out, const ClaudeResult& result) {
    out = json{{"text", result.text}, {"sessionId", result.session_id ? json(*result.session_id) : json(nullptr)}};
}

std::expected<std::vector<std::string>, std::string> claude_args(const ClaudeRequest& request,
                                                                 const std::filesystem::path& record_folder) {
    // The refusals come before the first argument is built, and claude_exec calls this before it
    // makes a folder or looks for the tool. A refused request therefore leaves nothing behind.
    for (const auto& tool : request.allowed_tools) {
        if (std::ranges::find(usable_tools, tool) == usable_tools.end()) {
            return std::unexpected("claude_exec: 使えない道具です: " + tool);
        }
    }
    // These two options are refused rather than ignored, so that a caller learns they had no
    // effect.
    if (given(request.permission_mode)) return std::unexpected(std::string("claude_exec: 権限モードは指定できません"));
    if (given(request.mcp_config)) return std::unexpected(std::string("claude_exec: MCP 設定は指定できません"));
    if (given(request.model) && !runners::is_model_name(*request.model)) {
        return std::unexpected("claude_exec: モデル名が正しくありません: " + *request.model);
    }
    if (given(request.effort) && !runners::is_effort(*request.effort)) {
        return std::unexpected("claude_exec: 推論の強さが正しくありません: " + *request.effort);
    }
    if (given(request.resume) && !runners::is_conversation_id(*request.resume)) {
        return std::unexpected(std::string("claude_exec: 続ける会話の ID が正しくありません"));
    }

    // stream-json prints one JSON object per line, which parse_stream_line relies on. The partial
    // messages bring the stream_event lines; without them the page would get no deltas or tool
    // names while the turn runs.
    std::vector<std::string> args = {"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages"};
    if (given(request.model)) args.insert(args.end(), {"--model", *request.model});
    if (given(request.effort)) args.insert(args.end(), {"--effort", *request.effort});
    std::string joined;
    std::string rules;
    for (const auto& tool : request.allowed_tools) {
        joined += (joined.empty() ? "" : ",") + tool;
        rules += (rules.empty() ? "" : ",") + permission_rule(tool, record_folder);
    }
    // The turn gets exactly these tools and no MCP server of the learner's own setup.
    args.insert(args.end(), {"--tools", joined});
    // With no tool allowed, --tools still goes out with an empty list, while this option is left
    // out.
    if (!rules.empty()) args.insert(args.end(), {"--allowedTools", rules});
    args.push_back("--strict-mcp-config");
    if (given(request.resume)) args.insert(args.end(), {"--resume", *request.resume});
    return args;
}

std::string failed_turn_text(const tollan::run::FailedTurn& failed) {
    using tollan::run::ClaudeFailure;
    // Stays as it is for ClaudeFailure::other, whose case only leaves the switch.
    std::string_view kind = "failed";
    switch (failed.kind) {
        case ClaudeFailure::signed_out:
        case ClaudeFailure::sign_in_rejected: kind = "auth"; break;
        case ClaudeFailure::limited: kind = "rate_limit"; break;
        case ClaudeFailure::offline: kind = "network"; break;
        case ClaudeFailure::lost_session: kind = "lost_session"; break;
        case ClaudeFailure::other: break;
    }
    // A limited turn with the message " Try later " becomes "claude:rate_limit: Try later"; a
    // blank message gets the stock sentence.
    const std::string message = trimmed(failed.message);
    return "claude:" + std::string(kind) + ": " + (message.empty() ? "Claude Code reported a failed turn" : message);
}

StreamLine parse_stream_line(std::string_view text) {
    StreamLine line;
    // A refused text comes back discarded, which is not an object, so it yields an empty
    // StreamLine that run_turn passes over.
    const json parsed = text::outside_json_or_discarded(text);
    if (!parsed.is_object()) return line;
    // Read before the type is looked at, so a line of a type not handled below still delivers its
    // session id.
    line.session_id = text_at(parsed, {"session_id"});
    const auto type = text_at(parsed, {"type"});
    if (!type) return line;
    if (*type == "system") {
        const auto subtype = text_at(parsed, {"subtype"});
        // An empty optional compares unequal to a text, so a missing subtype needs no test of its
        // own.
        if (subtype == "init") line.stage = "生成中";
        if (subtype == "api_retry") line.stage = "再試行中";
    } else if (*type == "stream_event") {
        const auto event_type = text_at(parsed, {"event", "type"});
        // Other kinds of delta, such as the pieces of a tool's input, are passed over: only text
        // is meant for the page.
        if (event_type == "content_block_delta" && text_at(parsed, {"event", "delta", "type"}) == "text_delta") {
            line.delta = text_at(parsed, {"event", "delta", "text"});
        } else if (event_type == "content_block_start" &&
                   text_at(parsed, {"event", "content_block", "type"}) == "tool_use") {
            line.tool = text_at(parsed, {"event", "content_block", "name"});
        }
    } else if (*type == "result") {
        line.failure = tollan::run::failed_turn(parsed);
        // Leaves before the result member is read, so an error text standing there cannot pass for
        // the reply.
        if (line.failure) return line;
        line.result = text_at(parsed, {"result"});
        if (line.result) line.stage = "仕上げ中";
    }
    return line;
}

asio::awaitable<std::expected<ClaudeResult, std::string>> claude_exec(ClaudeRequest request, shell::Channel progress,
                                                                      TurnLimits limits) {
    const auto root = app::project_root();
    if (!root) co_return std::unexpected(root.error());
    const auto record_folder = *root / ".quill" / "audit";
    auto args = claude_args(request, record_folder);
    if (!args) co_return std::unexpected(args.error());
    auto folder = working_folder(request, record_folder);
    if (!folder) co_return std::unexpected(folder.error());

    const auto access = runners::tool_access();
    // Kept under a name so that it lives in this coroutine's frame until the turn is over; an
    // unnamed result would be gone at once.
    const auto in_use = access.begin("claude");
    const auto program = access.find("claude");
    if (!program) co_return std::unexpected(std::string("claude 起動失敗: Claude Code がインストールされていません"));

    auto executor = co_await asio::this_coro::executor;
    // The strand keeps the turn's handlers from running at the same time, even when several
    // threads serve the caller's executor. The arguments are moved into run_turn's own frame, so
    // it depends on no local of this function.
    co_return co_await asio::co_spawn(
        asio::make_strand(executor),
        run_turn(*program, std::move(*args), std::move(*folder), std::move(request.prompt), progress, limits),
        asio::use_awaitable);
}

std::expected<void, std::string> claude_logout() {
    const auto program = runners::tool_access().find("claude");
    if (!program) return std::unexpected(std::string("claude auth logout failed: Claude Code is not installed"));
    const auto command = runners::tool_command("claude", *program, {"auth", "logout"});
    auto finished = runtime::run_to_end(command, "", std::chrono::seconds(60));
    if (!finished) return std::unexpected("claude auth logout failed: " + finished.error());
    // A run cut off after the 60 seconds comes back as a value with timed_out set, not as an
    // error, so it needs this second test.
    if (finished->timed_out)
        return std::unexpected("claude auth logout failed: " + std::string(std::strerror(ETIMEDOUT)));
    return {};
}

}  // namespace quill::claude
