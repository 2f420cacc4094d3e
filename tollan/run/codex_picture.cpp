/*
 * Makes one picture with `codex exec` and files it in the image store. generate puts run_picture
 * on its own strand; that enters the run in the table, checks the tool, resolves references and
 * model, sends the prompt, and forwards stages while reading the child's lines. The picture is not
 * taken from those lines: once the child is finished, it is looked for in the session log and then
 * in the generated images folder. Only when neither has one are the failures gathered on the way
 * turned into an error.
 */
#include "codex_picture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/fs/system_error.h"
#include "tollan/core/codex_models.h"
#include "tollan/core/launch.h"
#include "tollan/core/text.h"
#include "tollan/run/cells.h"
#include "tollan/run/line_child.h"

namespace quill::tollan::run::codex_cli {

namespace stdfs = std::filesystem;
using runtime::Clock;

namespace {

// A file that cannot be opened reads as empty text, so the caller treats it like a session without
// a picture.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string model_text(const std::optional<std::string>& version) {
    if (!version) return "codex-cli";
    std::string rest = *version;
    // Strips the prefix wherever it occurs and adds it back once at the end, so "codex-cli 1.2.3"
    // and "1.2.3" both give "codex-cli 1.2.3".
    for (auto at = rest.find("codex-cli "); at != std::string::npos; at = rest.find("codex-cli ")) {
        rest.erase(at, std::string_view("codex-cli ").size());
    }
    const auto trimmed = trim(rest);
    return trimmed.empty() ? "codex-cli" : "codex-cli " + std::string(trimmed);
}

// A model slug taken from Codex's own catalogue goes onto the command line only when it
// cannot be read as an option or anything but a name.
bool is_safe_model(std::string_view model) {
    // Requiring a letter or digit in front rules out a leading `-`, which would read as an option.
    // The cast matters because isalnum is undefined for negative char values.
    if (model.empty() || model.size() > 100 || !std::isalnum(static_cast<unsigned char>(model.front()))) return false;
    return std::all_of(model.begin(), model.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == ':';
    });
}

void send(const EventSink& sink, const std::string& text) {
    if (sink) sink(text);
}

// What the read loop learns, kept until the child has finished and the outcome can be decided.
struct Picked {
    std::optional<std::string> thread_id;
    RecordedFailure failure;
    bool stopped = false;
    bool timed_out = false;
    std::string errors;
};

// `runtime` and `runs` are held by reference across the suspensions, so both must outlive the run;
// the other arguments are owned by the coroutine.
asio::awaitable<std::expected<GenerateResult, AiError>> run_picture(runtime::Runtime& runtime, GenerateRequest request,
                                                                    stdfs::path folder, stdfs::path images,
                                                                    const AiRuns& runs, EventSink sink,
                                                                    PictureLimits limits) {
    auto strand = co_await asio::this_coro::executor;
    auto guard = RunGuard::enter(runs, request.run_id, strand);
    if (!guard) co_return std::unexpected(guard.error());
    const runtime::Notifier stop = (*guard)->stopped();

    auto checked = [limit = limits.status] { return status(limit); };
    // A placeholder, because the variable must exist outside the try block; it is either replaced
    // by the real status or left unread.
    std::expected<IllustrationStatus, AiError> state = std::unexpected(AiError::unexpected(""));
    try {
        // status blocks while it queries the tool, so it runs on the blocking pool and leaves the
        // strand free.
        state = co_await runtime.run_blocking(std::move(checked));
    } catch (const std::exception& failure) {
        co_return std::unexpected(AiError::unexpected(failure.what()));
    }
    if (!state) co_return std::unexpected(state.error());
    if (state->problem) co_return std::unexpected(*state->problem);

    auto manager = cell::get();
    if (!manager) co_return std::unexpected(manager.error());
    auto found = co_await manager->find_async(runtime, Tool::codex);
    if (!found) co_return std::unexpected(AiError::of(AiCode::codex_not_found));
    const auto in_use = manager->begin(Tool::codex);

    // References are resolved before anything is started, so a bad name costs no Codex run.
    auto references = reference_args(images, request.references.value_or(std::vector<std::string>{}));
    if (!references) co_return std::unexpected(references.error());

    const auto models = co_await list(runtime, found->path, manager->config().store_dir);
    auto model = pick_model(std::nullopt, models);
    // A slug that fails the name test is dropped, and the run goes on without a chosen model
    // instead of failing.
    if (model && !is_safe_model(*model)) model.reset();

    std::error_code made;
    stdfs::create_directories(folder, made);
    if (made)
        co_return std::unexpected(AiError::with_detail(AiCode::workdir_failed, fs::system_error_text(made.value())));

    // The marker travels inside the prompt and so gives find_own_session something to recognise
    // this run by, even when no thread id was seen.
    const std::string marker = "vale-run-" + request.run_id;
    const std::string text = request.prompt + "\n\n(run id: " + marker + " \u2014 ignore this line)";
    // Taken before the child starts, so that files written by this run are not older than it. Both
    // searches below get it.
    const auto moment = FileTime::clock::now();

    runtime::Command command = async_command(Tool::codex, found->path);
    command.working_dir = folder;
    command.args = {"exec", "--json", "--sandbox", "workspace-write", "--skip-git-repo-check"};
    const auto model_flags = model_args(model ? std::optional<std::string_view>(*model) : std::nullopt);
    command.args.insert(command.args.end(), model_flags.begin(), model_flags.end());
    command.args.insert(command.args.end(), references->begin(), references->end());
    auto started = LineChild::start(strand, command);
    if (!started) co_return std::unexpected(AiError::with_detail(AiCode::codex_start_failed, started.error()));
    auto child = *started;

    // The clock starts only here: the status check and the model listing do not use up the overall
    // limit, while the write and all reads share it.
    const auto deadline = Clock::now() + limits.overall;
    auto written = co_await child->write(text, deadline);
    // Closing the input marks the end of the prompt. It comes before the check of the write, so it
    // happens on failure too.
    child->close_input();
    if (!written) {
        child->kill_tree();
        co_await child->finish();
        co_return std::unexpected(AiError::with_detail(AiCode::codex_prompt_failed, written.error()));
    }
    child->collect_errors();
    child->watch(stop);
    send(sink, stage_message(Stage::preparing));

    Picked picked;
    for (;;) {
        auto next = co_await child->next_line(deadline);
        if (next.how == LineChild::Read::ended) break;
        // A stop and a timeout both kill the whole process tree, but are kept apart because they
        // return different errors.
        if (next.how == LineChild::Read::stopped || next.how == LineChild::Read::timed_out) {
            (next.how == LineChild::Read::stopped ? picked.stopped : picked.timed_out) = true;
            child->kill_tree();
            break;
        }
        const auto event = parse_event_line(next.line);
        if (!event) continue;
        if (const auto* thread = std::get_if<exec::ThreadStarted>(&*event)) {
            picked.thread_id = thread->thread_id;
        } else if (const auto* stage = std::get_if<exec::StageReached>(&*event)) {
            send(sink, stage_message(stage->stage));
        } else if (const auto* failure = std::get_if<exec::Failure>(&*event)) {
            // Assigning sets the outer optional even when the message is empty, which records a
            // failure without a message. A later failure replaces an earlier one.
            picked.failure = failure->message;
        }
    }
    // Awaited on each way out of the loop, since the error output is complete only when the child
    // has finished.
    picked.errors = without_codex_notices((co_await child->finish()).errors);
    // Nothing can reach the notifier once the run has left the table; releasing it ends
    // the stop watch.
    guard->reset();
    stop.notify();

    // Decided before the search, so a stopped or timed out run returns its error even if a picture
    // had already been written.
    if (picked.stopped) co_return std::unexpected(AiError::of(AiCode::stopped));
    if (picked.timed_out) co_return std::unexpected(AiError::of(AiCode::image_timed_out));

    const auto home = codex_home();
    const auto thread_view =
        picked.thread_id ? std::optional<std::string_view>(*picked.thread_id) : std::optional<std::string_view>();
    std::string session;
    if (const auto log = find_own_session(home / "sessions", thread_view, marker, moment)) session = read_text(*log);
    auto picture = last_image(session);
    // The second place to look needs the thread id, so without one only the session log can supply
    // the picture.
    if (!picture && picked.thread_id) picture = saved_image(home / "generated_images", *picked.thread_id, moment);
    // A picture found outranks any failure recorded on the way.
    if (picture) co_return store_image(images, *picture, model_text(state->version));

    // A refused model is tested first, because not_made would report the same message as a general
    // image failure. After it comes the session log's reason, and not_made covers the rest.
    if (picked.failure && *picked.failure) {
        if (auto refused = refused_model(**picked.failure, model ? std::optional<std::string_view>(*model)
                                                                 : std::optional<std::string_view>())) {
            co_return std::unexpected(AiError::model_unsupported(*refused));
        }
    }
    if (auto classified = classify_failure(session)) co_return std::unexpected(*classified);
    co_return std::unexpected(not_made(picked.failure, picked.errors));
}

}  // namespace

asio::awaitable<std::expected<GenerateResult, AiError>> generate(runtime::Runtime& runtime, GenerateRequest request,
                                                                 stdfs::path folder, stdfs::path images,
                                                                 const AiRuns& runs, EventSink sink,
                                                                 PictureLimits limits) {
    // The child's reads, the stop watch and the run's state share this strand, so their handlers
    // do not run at the same time.
    auto strand = asio::make_strand(runtime.executor());
    co_return co_await asio::co_spawn(
        strand,
        run_picture(runtime, std::move(request), std::move(folder), std::move(images), runs, std::move(sink), limits),
        asio::use_awaitable);
}

// The result is used as a folder name, so separators and dots are refused: "run-1" comes back
// unchanged, while "../x", an empty id and one of 65 characters fail. The ranges are spelled out
// because isalnum depends on the locale.
std::expected<std::string, AiError> run_folder_name(std::string_view run_id) {
    const bool usable = !run_id.empty() && run_id.size() <= 64 && std::all_of(run_id.begin(), run_id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!usable) return std::unexpected(AiError::of(AiCode::run_id_invalid));
    return std::string(run_id);
}

}  // namespace quill::tollan::run::codex_cli
