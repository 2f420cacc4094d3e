/*
 * Asks a tool for its sign-in state and runs its sign-in, both by starting the tool's own command
 * line. A status query runs to its end as a blocking job, and its printed text is parsed. A
 * sign-in runs as a child shared by several small coroutines on one strand: they watch the exit,
 * the cancel, the deadline and both output streams. The first of exit, cancel or deadline wakes
 * the waiting coroutine, which settles the outcome and then cancels the timer and the reads.
 */
#include "auth.h"

#include <sys/wait.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "launch.h"
#include "platform/runtime/notifier.h"
#include "platform/runtime/process.h"
#include "platform/text/outside_json.h"
#include "text.h"

namespace quill::tollan {

using Json = nlohmann::json;

namespace {

std::string_view state_name(SignIn state) {
    switch (state) {
        case SignIn::logged_in: return "logged_in";
        case SignIn::logged_out: return "logged_out";
        case SignIn::unknown: break;
    }
    return "unknown";
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const AuthStatus& status) {
    json = nlohmann::ordered_json::object();
    json["state"] = state_name(status.state);
    if (status.account) json["account"] = *status.account;
}

// Text that is not a JSON object, or whose loggedIn is missing or not a boolean (the string
// "true", say), gives the default status, unknown. A missing or non-string email still counts as
// signed in, just without an account.
AuthStatus parse_claude_status(std::string_view text) {
    Json answer = text::outside_json_or_discarded(trim(text));
    if (answer.is_discarded() || !answer.is_object()) return {};
    auto logged_in = answer.find("loggedIn");
    if (logged_in == answer.end() || !logged_in->is_boolean()) return {};
    if (!logged_in->get<bool>()) return {.state = SignIn::logged_out, .account = std::nullopt};
    AuthStatus status{.state = SignIn::logged_in, .account = std::nullopt};
    if (auto email = answer.find("email"); email != answer.end() && email->is_string()) {
        status.account = email->get<std::string>();
    }
    return status;
}

// Both phrases must stand on the same line, and "Logged in" must open it, so "Not logged in" does
// not match. Text without such a line, even empty text, means logged out, not unknown.
AuthStatus parse_codex_status(std::string_view text) {
    for (const std::string_view line : split_lines(text)) {
        if (trim(line).starts_with("Logged in") && line.find("ChatGPT") != std::string_view::npos) {
            return {.state = SignIn::logged_in, .account = std::nullopt};
        }
    }
    return {.state = SignIn::logged_out, .account = std::nullopt};
}

namespace {

std::vector<std::string> status_arguments(Tool tool) {
    if (tool == Tool::claude) return {"auth", "status", "--json"};
    return {"login", "status"};
}

std::vector<std::string> login_arguments(Tool tool) {
    if (tool == Tool::claude) return {"auth", "login", "--claudeai"};
    return {"login"};
}

// One sign-in in progress. Everything that touches the child's descriptors or the timer
// runs on one strand; the watchers below only report to `wake`.
struct LoginRun {
    LoginRun(asio::strand<asio::any_io_executor> strand, runtime::Child child, runtime::Notifier stop,
             AddressSink on_address)
        : strand(strand),
          child(std::move(child)),
          stop(std::move(stop)),
          on_address(std::move(on_address)),
          wake(strand),
          exited(strand),
          errors_read(strand),
          deadline(strand) {}

    asio::strand<asio::any_io_executor> strand;
    runtime::Child child;
    runtime::Notifier stop;
    AddressSink on_address;
    // Shared by the readers of both streams, so an address printed on each is still sent once. The
    // strand makes a lock unnecessary.
    bool address_sent = false;
    // Notified by whichever comes first: exit, cancel or deadline. It does not say which one it
    // was; `exited` tells an exit from the other two.
    runtime::Notifier wake;
    runtime::Notifier exited;
    runtime::Notifier errors_read;
    asio::steady_timer deadline;
    // Filled before `exited` is notified, unless waiting failed; then wait_failure holds the
    // reason and this stays empty.
    std::optional<int> wait_status;
    std::optional<std::string> wait_failure;
    std::string errors;
};

asio::awaitable<void> watch_exit(std::shared_ptr<LoginRun> run) {
    try {
        run->wait_status = co_await run->child.wait();
    } catch (const std::system_error& failure) {
        run->wait_failure = failure.code().message();
    }
    // The result is stored first and `exited` is notified before `wake`, because wait_for_login
    // looks at `exited` as soon as it wakes. In the other order a finished sign-in could be taken
    // for a cancelled one.
    run->exited.notify();
    run->wake.notify();
}

// Holds a share of the run until `stop` is notified, so after an ordinary end the run lives on
// until login notifies it.
asio::awaitable<void> watch_stop(std::shared_ptr<LoginRun> run) {
    co_await run->stop.wait();
    run->wake.notify();
}

asio::awaitable<void> watch_deadline(std::shared_ptr<LoginRun> run) {
    // as_tuple turns the cancel at the end of a sign-in into an error value instead of an
    // exception, and a cancelled timer wakes nobody.
    auto [error] = co_await run->deadline.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (!error) run->wake.notify();
}

// Each whole line of `pending` is searched for the sign-in address until one is sent; a
// line that never ends is dropped past a bound.
void look_for_address(LoginRun& run, std::string& pending) {
    constexpr std::size_t longest_line = 16 * 1024;
    // Only whole lines are searched, so an address cut in two by a read is not sent short. With
    // "one\nhttps" pending, "one" is searched and removed, and "https" waits for the next chunk.
    // Lines are removed even after an address was sent, so `pending` does not grow with the
    // output.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        if (!run.address_sent && run.on_address) {
            if (auto address = sign_in_address(std::string_view(pending).substr(0, end))) {
                run.address_sent = true;
                run.on_address(*address);
            }
        }
        pending.erase(0, end + 1);
    }
    if (pending.size() > longest_line) pending.clear();
}

// Reads one of the tool's streams until it closes (or the read is cancelled), keeping
// what came in `kept` when given.
asio::awaitable<void> read_stream(std::shared_ptr<LoginRun> run, asio::posix::stream_descriptor& stream,
                                  std::string* kept) {
    std::array<char, 8192> buffer;
    std::string pending;
    for (;;) {
        auto [error, got] =
            co_await stream.async_read_some(asio::buffer(buffer), asio::experimental::as_tuple(asio::use_awaitable));
        // The bytes are handled before the error is looked at, so whatever arrived with the final
        // read is kept. At end of stream the chunk is simply empty.
        const std::string_view chunk(buffer.data(), got);
        if (kept) kept->append(chunk);
        pending.append(chunk);
        look_for_address(*run, pending);
        if (error) break;
    }
}

asio::awaitable<void> collect_errors(std::shared_ptr<LoginRun> run) {
    co_await read_stream(run, run->child.errors(), &run->errors);
    // Tells errors_after_exit that nothing will be appended to `errors` any more.
    run->errors_read.notify();
}

asio::awaitable<void> watch_output(std::shared_ptr<LoginRun> run) {
    co_await read_stream(run, run->child.output(), nullptr);
}

// After the exit: what the reader has not taken yet is still in the pipe. A descendant
// that keeps the pipe open must not hold the answer back, so the reader is stopped and
// the rest is read without waiting.
asio::awaitable<std::string> errors_after_exit(LoginRun& run) {
    run.child.errors().cancel();
    // The reader may still be appending to `errors`, so the text is moved out only after it has
    // finished.
    co_await run.errors_read.wait();
    std::string text = std::move(run.errors);
    std::error_code error;
    run.child.errors().non_blocking(true, error);
    std::array<char, 65536> buffer;
    // Ends on the first error: end of stream when every writer has closed the pipe, or "would
    // block" when a descendant still holds it open but nothing is left to read.
    while (!error) {
        const std::size_t got = run.child.errors().read_some(asio::buffer(buffer), error);
        text.append(buffer.data(), got);
    }
    co_return text;
}

Error login_error(Tool tool, std::string detail) { return Error{ErrorCode::login_failed, tool, std::move(detail)}; }

asio::awaitable<std::expected<void, Error>> wait_for_login(std::shared_ptr<LoginRun> run, Tool tool,
                                                           std::chrono::milliseconds limit) {
    // A tool that reads its standard input gets end of file at once instead of waiting for an
    // answer nobody will type.
    run->child.input().close();
    run->deadline.expires_after(limit);
    asio::co_spawn(run->strand, watch_exit(run), asio::detached);
    asio::co_spawn(run->strand, watch_stop(run), asio::detached);
    asio::co_spawn(run->strand, watch_deadline(run), asio::detached);
    asio::co_spawn(run->strand, collect_errors(run), asio::detached);
    asio::co_spawn(run->strand, watch_output(run), asio::detached);

    co_await run->wake.wait();
    std::expected<void, Error> outcome;
    // Decided by `exited`, not by what caused the wake: if the child has already ended when a
    // cancel or the deadline is handled, its own result counts.
    if (!run->exited.notified()) {
        // Cancelled or out of time: the same answer either way.
        run->child.kill_tree();
        // Waits until watch_exit has collected the killed child, so `stopped` is not answered
        // while it is still running.
        co_await run->exited.wait();
        outcome = std::unexpected(Error{ErrorCode::stopped, tool, ""});
    } else if (run->wait_failure) {
        // Must come before the exit status is examined, since wait_status is empty when waiting
        // failed.
        outcome = std::unexpected(login_error(tool, *run->wait_failure));
    } else if (!(WIFEXITED(*run->wait_status) && WEXITSTATUS(*run->wait_status) == 0)) {
        // The last line of standard error becomes the message: "Opening browser\nError: denied\n"
        // gives "Error: denied". Terminal codes and invalid UTF-8 are dealt with first, and blank
        // output falls back to a fixed text.
        const std::string text = lossy_utf8(without_terminal_codes(co_await errors_after_exit(*run)));
        const auto lines = split_lines(trim(text));
        const std::string_view last = lines.empty() ? std::string_view{} : trim(lines.back());
        outcome = std::unexpected(login_error(tool, last.empty() ? "sign-in failed" : std::string(last)));
    }
    // Ends the timer and reads that are still pending. Without this, a descendant holding a pipe
    // open would keep a reader, and with it the whole run, alive.
    run->deadline.cancel();
    run->child.errors().cancel();
    run->child.output().cancel();
    co_return outcome;
}

}  // namespace

asio::awaitable<std::expected<AuthStatus, Error>> auth_status(const Tollan& tollan, runtime::Runtime& runtime,
                                                              Tool tool, std::chrono::milliseconds limit) {
    auto found = co_await tollan.find_async(runtime, tool);
    if (!found) co_return std::unexpected(found.error());

    runtime::Command command = async_command(tool, found->path);
    for (auto& argument : status_arguments(tool)) command.args.push_back(std::move(argument));
    // Past the limit the query's whole process group is killed, so a tool that hangs, or
    // leaves a child holding its pipes, is never left behind.
    auto query = [command, limit] { return runtime::run_to_end(command, {}, limit); };
    std::expected<runtime::Finished, std::string> finished = std::unexpected(std::string());
    try {
        finished = co_await runtime.run_blocking(std::move(query));
    } catch (const std::exception&) {
        // A query that could not be run is answered as unknown, not as an error; the error result
        // is kept for a tool that was not found.
        co_return AuthStatus{};
    }
    if (!finished || finished->timed_out) co_return AuthStatus{};
    // Only standard output is parsed here, so a warning on standard error cannot spoil the JSON.
    // The exit code is not consulted for either tool; the text decides.
    if (tool == Tool::claude) co_return parse_claude_status(lossy_utf8(finished->out));
    // The added line break keeps an unfinished last line of output from running into the first
    // line of errors, which would hide a "Logged in" at its start.
    co_return parse_codex_status(lossy_utf8(finished->out) + "\n" + lossy_utf8(finished->err));
}

asio::awaitable<std::expected<void, Error>> login(const Tollan& tollan, runtime::Runtime& runtime, Tool tool,
                                                  AddressSink on_address, std::chrono::milliseconds limit) {
    auto found = co_await tollan.find_async(runtime, tool);
    if (!found) co_return std::unexpected(found.error());

    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    // Registered before the start: a cancel that arrives from here on is kept by the
    // notifier and ends the wait as soon as it begins.
    runtime::Notifier stop(strand);
    tollan.register_login(tool, stop);

    runtime::Command command = async_command(tool, found->path);
    for (auto& argument : login_arguments(tool)) command.args.push_back(std::move(argument));
    auto child = runtime::Child::start(strand, command);
    std::expected<void, Error> outcome;
    if (!child) {
        outcome = std::unexpected(login_error(tool, "sign-in did not start: " + child.error()));
    } else {
        auto run = std::make_shared<LoginRun>(strand, std::move(*child), stop, std::move(on_address));
        // Started on the strand, so this coroutine and the watchers it spawns never run at the
        // same time, while the caller waits on its own executor.
        outcome = co_await asio::co_spawn(strand, wait_for_login(run, tool, limit), asio::use_awaitable);
    }
    // A newer sign-in of the same tool keeps its own entry.
    tollan.end_login(tool, stop);
    // Releases this sign-in's own stop watcher; nobody else holds this notifier now.
    stop.notify();
    co_return outcome;
}

// Goes through the ordered form, so the choice of fields is made in one place.
void to_json(nlohmann::json& json, const AuthStatus& status) { json = nlohmann::ordered_json(status); }

std::optional<std::string> sign_in_address(std::string_view line) {
    // Colour codes and the like are removed before the search; otherwise they could split the
    // address or end up in it.
    const std::string plain = without_terminal_codes(line);
    const auto start = plain.find("https://");
    if (start == std::string::npos) return std::nullopt;
    auto end = start;
    while (end < plain.size()) {
        const auto c = static_cast<unsigned char>(plain[end]);
        if (c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`') break;
        ++end;
    }
    if (end - start <= std::string_view("https://").size()) return std::nullopt;
    return plain.substr(start, end - start);
}

}  // namespace quill::tollan
