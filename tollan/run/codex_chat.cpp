/*
 * Runs one chat turn against a freshly started app server and returns its reply, or an error that
 * names the cause. chat puts run_chat on a strand; that checks the request, registers the run,
 * confirms the sign-in, picks a model and starts the child with the settings from request_config.
 * AppIo then carries the handshake and the events under the time limits, while Turn gathers the
 * reply and streams progress to the sink. The child is killed and its error output collected
 * before the outcome is judged: halts first, then handshake failures, then the reply, and last
 * no_reply.
 */
#include "codex_chat.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/fs/system_error.h"
#include "tollan/core/codex_image.h"
#include "tollan/core/launch.h"
#include "tollan/core/text.h"
#include "tollan/run/cells.h"
#include "tollan/run/codex_exec_lines.h"
#include "tollan/run/codex_status.h"
#include "tollan/run/line_child.h"

namespace quill::tollan::run::codex_chat {

using nlohmann::json;
namespace stdfs = std::filesystem;
using codex_app::AppEvent;
using runtime::Clock;

namespace {

// Differs from blank on white space: a text of two spaces is given, yet also blank.
bool given(const std::optional<std::string>& text) { return text && !text->empty(); }
bool blank(const std::optional<std::string>& text) { return !text || trim(*text).empty(); }

// The cast matters: std::isalnum is undefined for a negative char, which a byte of 0x80 or more is
// where char is signed.
bool is_letter_or_digit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A conversation id as the tools give them.
bool session_id_is_safe(std::string_view id) {
    // The first character must be a letter or digit, so "-x" is refused although a dash is allowed
    // further on.
    if (id.empty() || id.size() > 100 || !is_letter_or_digit(id.front())) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return is_letter_or_digit(c) || c == '-' || c == '_'; });
}

// Nothing when thinking is switched off, or when the effort is unset or not in the list; an
// unknown effort is dropped, not reported. An unset `thinking` does not equal false, so it lets
// the effort through.
std::optional<std::string> effort_of(const ChatRequest& request) {
    if (request.thinking == false || !request.effort) return std::nullopt;
    static constexpr std::string_view efforts[] = {"low", "medium", "high", "xhigh", "max"};
    if (std::find(std::begin(efforts), std::end(efforts), *request.effort) == std::end(efforts)) return std::nullopt;
    return request.effort;
}

// Letters, digits, `_` and `-`: safe inside a quoted configuration value as it is.
bool is_plain_word(std::string_view word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return is_letter_or_digit(c) || c == '_' || c == '-'; });
}

// Whether the text holds kana or a CJK ideograph.
bool has_japanese(std::string_view text) {
    // Decodes only three-byte sequences with a lead byte from 0xE3 to 0xE9, which cover both
    // ranges tested below. The bytes E3 81 82 give 0x3000 | 0x40 | 0x02 = U+3042, a kana. Other
    // bytes are stepped over singly, and a sequence cut off by the end of the text stops the scan.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead == 0xE3 || (lead >= 0xE4 && lead <= 0xE9)) {
            if (at + 2 >= text.size()) break;
            const char32_t point = ((lead & 0x0F) << 12) | ((static_cast<unsigned char>(text[at + 1]) & 0x3F) << 6) |
                                   (static_cast<unsigned char>(text[at + 2]) & 0x3F);
            if ((point >= 0x3040 && point <= 0x30FF) || (point >= 0x3400 && point <= 0x9FFF)) return true;
            at += 3;
        } else {
            ++at;
        }
    }
    return false;
}

// Whole seconds are written as such and the rest in milliseconds: 90000 ms gives "90 seconds",
// 1500 ms gives "1500 ms".
std::string duration_text(Clock::duration duration) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " seconds";
    return std::to_string(ms) + " ms";
}

void send_to(const EventSink& sink, const std::string& text) {
    if (sink) sink(text);
}

std::string delta_message(std::string_view text) { return codex_app::compact(json{{"kind", "delta"}, {"text", text}}); }

// The line channel to one app server. Every read is bounded by the idle limit and the
// turn's deadline, and ends early on the run's stop; what ended it is kept.
class AppIo {
public:
    // `none` also covers output that simply ended or failed to read, so it does not by itself mean
    // that the turn succeeded.
    enum class Halt { none, stopped, idle, overall };

    AppIo(std::shared_ptr<LineChild> child, Clock::time_point deadline, Clock::duration idle)
        : child_(std::move(child)), deadline_(deadline), idle_(idle) {}

    Halt halt() const { return halt_; }
    // What the server said the last time it announced a retry.
    const std::optional<std::string>& last_retry() const { return last_retry_; }

    // The write error's text, or nothing.
    asio::awaitable<std::optional<std::string>> send(std::string text) {
        // The newline ends the message for a server that reads one object per line; text must not
        // contain another.
        text += '\n';
        auto written = co_await child_->write(text, until());
        if (!written) co_return written.error();
        co_return std::nullopt;
    }

    // None at end of output, on a read error, or when the read was halted. A notice that
    // the server retries is no progress: a server that only ever retries ("Reconnecting…",
    // offline) still meets the idle limit.
    asio::awaitable<std::optional<AppEvent>> next() {
        // Set once per call and moved only by lines that count as progress, so the limit holds
        // across any number of skipped retry notices.
        auto quiet_until = Clock::now() + idle_;
        for (;;) {
            auto line = co_await child_->next_line(std::min(deadline_, quiet_until));
            if (line.how == LineChild::Read::stopped) {
                halt_ = Halt::stopped;
                co_return std::nullopt;
            }
            if (line.how == LineChild::Read::timed_out) {
                // Both limits end the read in the same way, so the clock tells them apart. When
                // both have passed, the overall limit is the one reported.
                halt_ = Clock::now() >= deadline_ ? Halt::overall : Halt::idle;
                co_return std::nullopt;
            }
            if (line.how == LineChild::Read::ended) co_return std::nullopt;
            auto event = codex_app::parse_app_line(line.line);
            if (const auto* retrying = event ? std::get_if<codex_app::event::Retrying>(&*event) : nullptr) {
                if (retrying->message) last_retry_ = retrying->message;
                continue;
            }
            // Any line other than a retry notice restarts the quiet period, even one that parses
            // to nothing: it shows that the server is still at work.
            quiet_until = Clock::now() + idle_;
            if (!event) continue;
            if (const auto* asked = std::get_if<codex_app::event::ServerRequest>(&*event)) {
                // A JSON-RPC request expects an answer, so it is declined at once and reading goes
                // on. The caller never sees it, and the result of the write is not looked at.
                co_await send(codex_app::decline(asked->id));
                continue;
            }
            co_return event;
        }
    }

    // The response's result, or the error response's message (empty at end of output).
    asio::awaitable<std::expected<json, std::string>> ask(std::int64_t id, std::string_view method,
                                                          const json& params) {
        // Sends the request, then reads past notifications and answers with other ids until its
        // own id comes back. Both its write and its reads keep to the limits of send and next. An
        // empty error text means that the output ended or the read was halted; halt() tells which.
        if (auto failed = co_await send(codex_app::request(id, method, params))) co_return std::unexpected(*failed);
        for (;;) {
            auto event = co_await next();
            if (!event) co_return std::unexpected(std::string());
            if (const auto* answer = std::get_if<codex_app::event::Response>(&*event)) {
                if (answer->id == static_cast<std::uint64_t>(id)) co_return answer->result;
            } else if (const auto* refused = std::get_if<codex_app::event::ErrorResponse>(&*event)) {
                if (refused->id == static_cast<std::uint64_t>(id)) co_return std::unexpected(refused->message);
            }
        }
    }

private:
    // Each write gets a full idle period of its own, cut short by the turn's deadline.
    Clock::time_point until() const { return std::min(deadline_, Clock::now() + idle_); }

    std::shared_ptr<LineChild> child_;
    Clock::time_point deadline_;
    Clock::duration idle_;
    Halt halt_ = Halt::none;
    std::optional<std::string> last_retry_;
};

// Follows a JSON pointer such as "/thread/id". Presence is checked first because at() throws on a
// missing path; a missing or non-string value gives an empty string.
std::string string_at(const json& value, const char* pointer) {
    const json::json_pointer at(pointer);
    if (!value.contains(at)) return {};
    const json& found = value.at(at);
    return found.is_string() ? found.get<std::string>() : std::string();
}

// Expects to run on a strand, which it takes from its own executor and gives to the guard and the
// child. The request, path and sink are held by value so that they last across suspensions;
// runtime and runs are references and must outlive the coroutine.
asio::awaitable<std::expected<ChatResult, AiError>> run_chat(runtime::Runtime& runtime, ChatRequest request,
                                                             stdfs::path workdir, const AiRuns& runs, EventSink sink,
                                                             ChatLimits limits) {
    auto strand = co_await asio::this_coro::executor;
    static constexpr std::string_view toolsets[] = {"web", "read", "consult"};
    const bool named_tools =
        request.toolset && std::find(std::begin(toolsets), std::end(toolsets), *request.toolset) != std::end(toolsets);
    // A relayed request passes only with a known toolset or with `tools` explicitly false. Unset
    // `tools` does not equal false, so it is refused here.
    if (request.relay == true && !named_tools && request.tools != false) {
        co_return std::unexpected(AiError::unexpected("a relayed request must name its tools"));
    }
    // This check and the next come before the run is registered or a process started, so a bad
    // value leaves nothing to undo.
    if (given(request.resume) && !session_id_is_safe(*request.resume)) {
        co_return std::unexpected(AiError::unexpected("the conversation id is not one a CLI gave"));
    }
    if (given(request.model) && !is_model_name(*request.model)) {
        co_return std::unexpected(AiError::unexpected("the model is not one a CLI names"));
    }

    auto guard = RunGuard::enter(runs, request.run_id.value_or(""), strand);
    if (!guard) co_return std::unexpected(guard.error());
    // Kept as a separate handle because it is notified after the guard has been released.
    const runtime::Notifier stop = (*guard)->stopped();

    auto manager = cell::get();
    if (!manager) co_return std::unexpected(manager.error());
    auto found = co_await manager->find_async(runtime, Tool::codex);
    if (!found) co_return std::unexpected(AiError::of(AiCode::codex_not_found));
    const auto in_use = manager->begin(Tool::codex);

    // Signed out, the app server does not refuse a turn: it announces retries for ever. So
    // the sign-in is asked first, as for a picture.
    auto asked = [codex = found->path, limit = limits.status] {
        // The path and limit are copied in, so the blocking call does not depend on this
        // coroutine's variables.
        return codex_cli::signed_in_with_chatgpt(codex, limit);
    };
    bool signed_in = false;
    try {
        signed_in = co_await runtime.run_blocking(std::move(asked));
    } catch (const std::exception& failure) {
        co_return std::unexpected(AiError::unexpected(failure.what()));
    }
    if (!signed_in) co_return std::unexpected(AiError::of(AiCode::codex_logged_out));

    // The same list serves twice: to pick the model here and to fit the effort to it in
    // request_config.
    const auto models = co_await list(runtime, found->path, manager->config().store_dir);
    const auto model =
        pick_model(given(request.model) ? std::optional<std::string_view>(*request.model) : std::nullopt, models);

    std::error_code made;
    stdfs::create_directories(workdir, made);
    if (made) {
        co_return std::unexpected(AiError::with_detail(AiCode::workdir_failed, fs::system_error_text(made.value())));
    }

    runtime::Command command = async_command(Tool::codex, found->path);
    command.working_dir = workdir;
    command.args = app_server_args(request_config(request, model, models, user_servers()));
    auto started = LineChild::start(strand, command);
    if (!started) co_return std::unexpected(AiError::with_detail(AiCode::codex_start_failed, started.error()));
    auto child = *started;
    // The error output is gathered from the start, since no_reply may need its last line to
    // explain a turn that ended without a word.
    child->collect_errors();
    child->watch(stop);

    send_to(sink, codex_app::compact(json{{"kind", "stage"}, {"stage", "generating"}}));

    // The overall limit starts here, so the sign-in check and the model list do not use up the
    // turn's time.
    AppIo io(child, Clock::now() + limits.overall, limits.idle);
    Turn turn(sink);
    std::optional<std::string> handshake_failure;
    std::optional<std::string> thread_id;
    std::string turn_id;
    bool turn_running = false;

    // The steps depend on each other: the server is initialized and told so, then a thread is
    // opened, and its id is needed to start the turn. Returns nothing on success, otherwise the
    // failure's text, which is empty when the output ended or the read was halted. It captures by
    // reference, so the variables above must outlive it.
    const auto handshake = [&]() -> asio::awaitable<std::optional<std::string>> {
        auto initialized = co_await io.ask(1, "initialize", codex_app::initialize_params());
        if (!initialized) co_return initialized.error();
        if (auto failed = co_await io.send(codex_app::notify("initialized"))) co_return *failed;
        const bool resuming = given(request.resume);
        auto thread = co_await io.ask(
            2, resuming ? "thread/resume" : "thread/start",
            codex_app::thread_params(workdir, model ? std::optional<std::string_view>(*model) : std::nullopt,
                                     resuming ? std::optional<std::string_view>(*request.resume) : std::nullopt));
        if (!thread) co_return thread.error();
        // An answer without an id leaves an empty string here, which is filtered out before the id
        // reaches the result.
        thread_id = string_at(*thread, "/thread/id");
        auto started_turn = co_await io.ask(3, "turn/start", codex_app::turn_params(*thread_id, chat_prompt(request)));
        if (!started_turn) co_return started_turn.error();
        turn_id = string_at(*started_turn, "/turn/id");
        co_return std::nullopt;
    };
    // Named, not a temporary: g++ 12 destroys a capturing lambda written inside a
    // co_await expression twice.
    auto shaking = handshake();
    handshake_failure = co_await std::move(shaking);
    // Turn events are read only after a full handshake. From here thread_id is set, which the
    // interrupt below relies on when it dereferences it.
    if (io.halt() == AppIo::Halt::none && !handshake_failure) {
        turn_running = true;
        for (;;) {
            auto event = co_await io.next();
            if (!event || turn.take(*event)) break;
        }
    }
    // The interrupt is sent only for a stop during a running turn; a stop in the handshake, or
    // either time limit, goes straight to the kill.
    if (io.halt() == AppIo::Halt::stopped && turn_running) {
        co_await io.send(codex_app::request(4, "turn/interrupt", codex_app::interrupt_params(*thread_id, turn_id)));
    }

    // Done after a finished turn too, as the server is started for this one turn. The kill comes
    // before finish, so that waiting for the child does not depend on the server choosing to exit.
    child->kill_tree();
    const std::string errors = lossy_utf8((co_await child->finish()).errors);
    guard->reset();
    // Nothing can reach the notifier once the run has left the table; releasing it ends
    // the stop watch.
    stop.notify();

    // A halt outranks everything Turn has gathered: a stopped or timed-out turn returns its error
    // even if part of a reply was streamed.
    switch (io.halt()) {
        case AppIo::Halt::stopped: co_return std::unexpected(AiError::of(AiCode::stopped));
        case AppIo::Halt::idle:
            if (io.last_retry()) {
                co_return std::unexpected(AiError::with_detail(
                    AiCode::codex_chat_failed, "Codex kept retrying for " + duration_text(limits.idle) + " (" +
                                                   *io.last_retry() + "), so the turn was ended"));
            }
            co_return std::unexpected(AiError::with_detail(
                AiCode::codex_chat_failed,
                "Codex gave no output for " + duration_text(limits.idle) + ", so the turn was ended"));
        case AppIo::Halt::overall:
            co_return std::unexpected(AiError::with_detail(
                AiCode::codex_chat_failed,
                "the turn ran past its limit of " + duration_text(limits.overall) + " and was ended"));
        case AppIo::Halt::none: break;
    }
    if (handshake_failure) {
        // A lost conversation is reported as a result with resume_failed set, not as an error, so
        // the caller can tell it from other failures. It is considered only when a resume was
        // asked for.
        if (given(request.resume) && lost_session(*handshake_failure)) {
            co_return ChatResult{.text = "", .session_id = std::nullopt, .resume_failed = true, .used = {}};
        }
        turn.fail(handshake_failure->empty() ? std::nullopt : std::optional(*handshake_failure));
    }
    // A turn the server reports as failed stays a failure, even after part of a reply.
    if (turn.reply() && !turn.failed()) {
        // A server that sent no deltas still gave a whole message, so it goes to the sink in one
        // piece. After streaming, this would show the text twice.
        if (!turn.streamed()) send_to(sink, delta_message(*turn.reply()));
        ChatResult result{
            .text = *turn.reply(), .session_id = std::nullopt, .resume_failed = false, .used = turn.used()};
        if (thread_id && !thread_id->empty()) result.session_id = *thread_id;
        co_return result;
    }
    co_return std::unexpected(no_reply(turn.error(), errors, model));
}

}  // namespace

void Turn::send(const std::string& text) const { send_to(sink_, text); }

// Applies one event to the turn and returns true only when the turn is complete; the caller keeps
// feeding events until then. Progress goes to the sink at once, while the reply, tools and error
// are kept for the end.
bool Turn::take(const AppEvent& event) {
    namespace e = codex_app::event;
    if (std::holds_alternative<e::AgentStarted>(event)) {
        // A later message in the same turn is set off by a blank line, but only once text has been
        // streamed, so the output never opens with one.
        if (streamed_) send(delta_message("\n\n"));
    } else if (const auto* delta = std::get_if<e::Delta>(&event)) {
        if (!delta->text.empty()) {
            streamed_ = true;
            send(delta_message(delta->text));
        }
    } else if (const auto* message = std::get_if<e::AgentMessage>(&event)) {
        // Each completed message replaces the one before, so the reply is the last that is not
        // empty, while the sink may have been streamed all of them.
        if (!message->text.empty()) reply_ = message->text;
    } else if (const auto* command = std::get_if<e::CommandStarted>(&event)) {
        // The sink sees a command as the tool "Read", while the list of used tools records it as
        // "Shell" with its command line. An empty command is shown but not recorded.
        send(codex_app::compact(json{{"kind", "tool"}, {"name", "Read"}}));
        if (!command->command.empty()) used_.push_back(ToolUse{"Shell", command->command});
    } else if (const auto* search = std::get_if<e::WebSearch>(&event)) {
        used_.push_back(ToolUse{"WebSearch", search->query});
    } else if (const auto* usage = std::get_if<e::Usage>(&event)) {
        send(codex_app::usage_message(usage->counts));
    } else if (const auto* error = std::get_if<e::Error>(&event)) {
        // An error alone does not end the turn: reading goes on until the turn completes or the
        // output ends. A reply that still arrives is returned, since failed_ is not set here.
        error_ = error->message;
    } else if (const auto* completed = std::get_if<e::TurnCompleted>(&event)) {
        // Only "failed" marks the turn as failed, and its error then replaces an earlier one even
        // if it has no text. Any other status ends the turn and leaves a recorded error in place.
        if (completed->status == "failed") {
            error_ = completed->error;
            failed_ = true;
        }
        return true;
    }
    return false;
}

asio::awaitable<std::expected<ChatResult, AiError>> chat(runtime::Runtime& runtime, ChatRequest request,
                                                         stdfs::path workdir, const AiRuns& runs, EventSink sink,
                                                         ChatLimits limits) {
    // Puts the coroutine, and the child it starts, on a strand of its own, so that handlers run
    // there never overlap even if the runtime has several threads.
    auto strand = asio::make_strand(runtime.executor());
    co_return co_await asio::co_spawn(
        strand, run_chat(runtime, std::move(request), std::move(workdir), runs, std::move(sink), limits),
        asio::use_awaitable);
}

std::string chat_prompt(const ChatRequest& request) {
    if (blank(request.append_system_prompt)) return request.prompt;
    const std::string& rules = *request.append_system_prompt;
    // The heading follows the language of the rules, not of the prompt. Rules "Be brief" and
    // prompt "Hi" give "# Rules\nBe brief\n\nHi".
    const char* heading = has_japanese(rules) ? "# \u7d04\u675f\u4e8b" : "# Rules";
    return std::string(heading) + "\n" + rules + "\n\n" + request.prompt;
}

std::vector<std::string> user_servers() {
    std::ifstream in(codex_home() / "config.toml", std::ios::binary);
    // A configuration that is missing or cannot be read counts as one without servers, so the chat
    // goes on.
    if (!in) return {};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    return user_mcp_servers(text);
}

// Scans for table headers line by line without parsing the TOML. "[mcp_servers.docs]" and
// "[mcp_servers.docs.env]" both give "docs", which is listed once, in order of first appearance.
// Servers written in another form, such as an inline table, are not found.
std::vector<std::string> user_mcp_servers(std::string_view config) {
    constexpr std::string_view opening = "[mcp_servers.";
    std::vector<std::string> names;
    for (const auto raw : split_lines(config)) {
        const auto line = trim(raw);
        // The opening is 13 characters long, so a line that passes has at least 14 and the length
        // computed below cannot drop under zero.
        if (line.size() <= 13 || !line.starts_with(opening) || !line.ends_with(']')) continue;
        std::string_view path = line.substr(opening.size(), line.size() - opening.size() - 1);
        std::string_view name;
        if (!path.empty() && (path.front() == '"' || path.front() == '\'')) {
            const char quote = path.front();
            path.remove_prefix(1);
            // A quoted name runs to its closing quote, dots included: "a.b" is read whole here and
            // then dropped by the plain-word test, instead of being cut to a wrong name.
            name = path.substr(0, path.find(quote));
        } else {
            name = path.substr(0, path.find('.'));
        }
        // The tool splits a `-c` key at every dot and reads no quotes, so a name with a dot,
        // a space or a quote cannot be switched off: naming it would stop the tool from starting.
        if (!is_plain_word(name) || std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.emplace_back(name);
    }
    return names;
}

// Turns the request into `-c` settings. Toolset "web" opens web search, "read" the shell, and
// "consult" both; without a known toolset both stay off. A relayed request never gets the shell,
// whatever its toolset. The sandbox stays read-only in every case.
std::vector<std::string> request_config(const ChatRequest& request, const std::optional<std::string>& model,
                                        const std::vector<CodexModel>& models,
                                        const std::vector<std::string>& servers) {
    const bool relay = request.relay == true;
    const std::string toolset = request.toolset.value_or("");
    const bool web = toolset == "web" || toolset == "consult";
    const bool shell = (toolset == "consult" || toolset == "read") && !relay;

    std::vector<std::string> config;
    // Each setting becomes two arguments, "-c" and the value, so they must stay adjacent in the
    // list.
    const auto add = [&config](std::string setting) {
        config.emplace_back("-c");
        config.push_back(std::move(setting));
    };
    for (const char* feature :
         {"js_repl", "apps", "plugins", "tool_suggest", "skill_search", "memories", "in_app_browser", "in_app_chat",
          "in_app_local_automation", "multi_agent", "multi_agent_v2", "view_image", "image_generation"}) {
        add(std::string("features.") + feature + "=false");
    }
    if (relay) {
        for (const char* feature : {"browser_use", "browser_use_external", "browser_use_full_cdp_access",
                                    "computer_use", "code_mode_host", "hooks"}) {
            add(std::string("features.") + feature + "=false");
        }
    }
    const std::string flag = shell ? "true" : "false";
    add("features.shell_tool=" + flag);
    add("features.unified_exec=" + flag);
    add("skills.bundled.enabled=false");
    add("skills.include_instructions=false");
    add(web ? "web_search=\"live\"" : "web_search=\"disabled\"");
    add("sandbox_mode=\"read-only\"");
    add("notify=[]");
    add("features.hooks=false");
    // The name goes into the key unquoted, so it has to be a plain word, as user_mcp_servers
    // ensures.
    for (const auto& server : servers) add("mcp_servers." + server + ".enabled=false");
    // With thinking switched off the effort is set to low outright, and the request's own effort
    // is ignored.
    if (request.thinking == false) {
        add("model_reasoning_effort=\"low\"");
    } else if (const auto effort = effort_of(request)) {
        const auto fitted = fit_effort(*effort, model ? std::optional<std::string_view>(*model) : std::nullopt, models);
        // The fitted effort may come from the tool's catalogue; only a plain word goes
        // into a quoted configuration value.
        if (is_plain_word(fitted)) add("model_reasoning_effort=\"" + fitted + "\"");
    }
    if (!blank(request.instructions)) {
        std::string text;
        try {
            // Writing the text as a JSON string escapes quotes and line breaks, so instructions of
            // several lines remain one quoted value in one argument.
            text = codex_app::compact(json(*request.instructions));
        } catch (const std::exception&) {
            text = "\"\"";
        }
        add("developer_instructions=" + text);
    }
    return config;
}

std::vector<std::string> app_server_args(std::vector<std::string> overrides) {
    // The subcommand has to come before its `-c` pairs.
    overrides.insert(overrides.begin(), "app-server");
    return overrides;
}

bool lost_session(std::string_view message) {
    return message.find("no rollout found") != std::string_view::npos ||
           message.find("thread/resume failed") != std::string_view::npos;
}

// Finds the most telling error for a turn without a usable reply. The error has two layers: an
// empty outer one means that no failure was reported, an empty inner one that a failure came
// without text. In the second case the error output is searched only for a lost sign-in; in the
// first its last useful line stands in for the message.
AiError no_reply(const TurnError& error, std::string_view errors, const std::optional<std::string>& model) {
    if (error && !*error) {
        return AiError::of(codex_cli::login_gone(errors) ? AiCode::codex_login_expired
                                                         : AiCode::codex_chat_turn_failed);
    }
    std::string message;
    if (error) {
        message = **error;
    } else {
        // The last telling line of the error output; the MCP client's own logging says
        // nothing about the turn.
        const auto lines = split_lines(errors);
        // Read from the end, since the latest line is the likeliest to tell why the process gave
        // up. If no line qualifies, the message stays empty and the last return applies.
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            if (line->find("rmcp::") != std::string_view::npos || trim(*line).empty()) continue;
            message = std::string(trim(*line));
            break;
        }
    }
    // The specific causes are tried before the general one, which would accept any text that is
    // not empty: refused model, then lost sign-in, then usage limit.
    if (auto refused = refused_model(message, model ? std::optional<std::string_view>(*model) : std::nullopt)) {
        return AiError::model_unsupported(*refused);
    }
    if (codex_cli::login_gone(message)) return AiError::of(AiCode::codex_login_expired);
    if (codex_cli::usage_limited(message)) return AiError::of(AiCode::codex_usage_limit);
    if (!message.empty()) return AiError::with_detail(AiCode::codex_chat_failed, std::move(message));
    return AiError::of(AiCode::codex_chat_no_reply);
}

// Allows 1 to 100 characters, starting with a letter or digit. Dots and colons are accepted here
// but not in a conversation id: "a-1.2:b" passes, ".a" and "a b" do not.
bool is_model_name(std::string_view model) {
    if (model.empty() || model.size() > 100 || !is_letter_or_digit(model.front())) return false;
    return std::all_of(model.begin(), model.end(),
                       [](char c) { return is_letter_or_digit(c) || c == '.' || c == '_' || c == '-' || c == ':'; });
}

}  // namespace quill::tollan::run::codex_chat
