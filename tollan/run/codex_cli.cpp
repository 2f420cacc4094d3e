/*
 * Makes a picture by running the Codex CLI as a child process, and also reports the CLI's sign-in
 * state and usage limits. generate gives each run its own strand, where run_picture registers the
 * run, checks sign-in, writes the prompt to the child and turns its JSON lines into stage events.
 * The picture is looked for only after the child has finished, first in the session log and then
 * in Codex's image folder. Stored pictures are named by the SHA-256 of their bytes, and
 * stored_path finds them again by that name when a later request uses them as references.
 */
#include "codex_cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/digest/sha256.h"
#include "platform/fs/system_error.h"
#include "platform/text/outside_json.h"
#include "tollan/core/launch.h"
#include "tollan/core/text.h"
#include "tollan/run/cells.h"
#include "tollan/run/codex_app.h"
#include "tollan/run/json_fields.h"
#include "tollan/run/line_child.h"

namespace quill::tollan::run::codex_cli {

using nlohmann::json;
namespace stdfs = std::filesystem;
using runtime::Clock;

namespace {

using json_fields::member;
using json_fields::text_at;

// Accepts a null pointer, so the result of member() can be passed straight in. Fractions and
// strings give nothing, and so does 9223372036854775808, which fits an unsigned 64-bit value but
// would turn negative in the signed result.
std::optional<std::int64_t> whole_number(const json* value) {
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

// The cast matters because std::tolower is undefined for negative char values. In the default "C"
// locale the bytes of non-ASCII characters come through unchanged, so UTF-8 text can still be
// searched afterwards.
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// The first `limit` characters (not bytes) of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t limit) {
    // Continuation bytes have the form 10xxxxxx and are not counted, so the cut always falls where
    // a character starts. With limit 2, the bytes 61 C3 A9 62 are cut at index 3, keeping the
    // two-byte character whole.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (characters == limit) return std::string(text.substr(0, at));
            ++characters;
        }
    }
    return std::string(text);
}

// High half first, two lower-case digits for each byte: 0xA7 becomes "a7". stored_path depends on
// the lower case when it looks a file up.
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

// Does no bounds check: the caller must know that at + width lies within the bytes. A width above
// 4 would shift the first bytes out of the result. The bytes 00 00 04 00 give 1024.
std::uint32_t big_endian(const Bytes& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

// A file that cannot be opened reads the same as an empty one.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A name no other writer in this process or another one picks at the same moment: two
// runs that made the same picture both write their own temporary file.
stdfs::path temporary_name(const stdfs::path& target) {
    // The temporary file sits in the target's own folder, so the later rename stays within one
    // file system and can swap the finished file in as a single step.
    static std::atomic<unsigned long> counter{0};
    return target.parent_path() / (target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1)) + ".tmp");
}

// Answers errno on failure. O_EXCL makes an existing file an error instead of overwriting it. A
// failed write leaves a partial file behind, which the caller has to remove.
std::expected<void, int> write_new_file(const stdfs::path& path, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            // Kept before close, which may set errno itself.
            const int error = errno;
            ::close(fd);
            return std::unexpected(error);
        }
        // write may take fewer bytes than offered; the loop goes on from where it stopped.
        done += static_cast<std::size_t>(wrote);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) return std::unexpected(errno);
    return {};
}

// Takes out each "codex-cli " before putting one back, so "codex-cli 0.42.1" stays as it is and
// "0.42.1" gains the prefix. A missing or blank version gives plain "codex-cli".
std::string model_text(const std::optional<std::string>& version) {
    if (!version) return "codex-cli";
    std::string rest = *version;
    for (auto at = rest.find("codex-cli "); at != std::string::npos; at = rest.find("codex-cli ")) {
        rest.erase(at, std::string_view("codex-cli ").size());
    }
    const auto trimmed = trim(rest);
    return trimmed.empty() ? "codex-cli" : "codex-cli " + std::string(trimmed);
}

// A model slug taken from Codex's own catalogue goes onto the command line only when it
// cannot be read as an option or anything but a name.
bool is_safe_model(std::string_view model) {
    // The first character is held to a stricter rule than the rest: "--help" consists only of
    // permitted characters but is refused for its leading dash. The empty test must come first,
    // since front() needs at least one character.
    if (model.empty() || model.size() > 100 || !std::isalnum(static_cast<unsigned char>(model.front()))) return false;
    return std::all_of(model.begin(), model.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == ':';
    });
}

// A caller that wants no progress may pass an empty sink; calling one directly would throw.
void send(const EventSink& sink, const std::string& text) {
    if (sink) sink(text);
}

// What the read loop learns from one child. The failure has three states: no failure event seen,
// one seen without a message, and one with a message. At most one of stopped and timed_out is set,
// because the loop ends with either.
struct Picked {
    std::optional<std::string> thread_id;
    RecordedFailure failure;
    bool stopped = false;
    bool timed_out = false;
    std::string errors;
};

// Has to run on a strand, because its own executor is handed on to the run guard and the child.
// Everything that can be refused cheaply is checked before the child starts. The runtime and runs
// are held by reference and must outlive the coroutine.
asio::awaitable<std::expected<GenerateResult, AiError>> run_picture(runtime::Runtime& runtime, GenerateRequest request,
                                                                    stdfs::path folder, stdfs::path images,
                                                                    const AiRuns& runs, EventSink sink,
                                                                    PictureLimits limits) {
    auto strand = co_await asio::this_coro::executor;
    auto guard = RunGuard::enter(runs, request.run_id, strand);
    if (!guard) co_return std::unexpected(guard.error());
    // Held separately from the guard, because it is still notified after the guard has been
    // released.
    const runtime::Notifier stop = (*guard)->stopped();

    // status waits for child processes, so it goes to a blocking thread and leaves the strand
    // free. The limit is copied into the closure.
    auto checked = [limit = limits.status] { return status(limit); };
    // This first error is never returned: the await either replaces it or throws into the catch.
    std::expected<IllustrationStatus, AiError> state = std::unexpected(AiError::unexpected(""));
    try {
        state = co_await runtime.run_blocking(std::move(checked));
    } catch (const std::exception& failure) {
        co_return std::unexpected(AiError::unexpected(failure.what()));
    }
    if (!state) co_return std::unexpected(state.error());
    // Being signed out or having an unreadable version is a value of status, not an error, so it
    // needs its own check here.
    if (state->problem) co_return std::unexpected(*state->problem);

    auto manager = cell::get();
    if (!manager) co_return std::unexpected(manager.error());
    auto found = co_await manager->find_async(runtime, Tool::codex);
    if (!found) co_return std::unexpected(AiError::of(AiCode::codex_not_found));
    // Bound to a name so that it lives until the coroutine ends instead of being destroyed at
    // once.
    const auto in_use = manager->begin(Tool::codex);

    // Resolved before Codex starts, so one bad reference fails the request without spending a run.
    auto references = reference_args(images, request.references.value_or(std::vector<std::string>{}));
    if (!references) co_return std::unexpected(references.error());

    const auto models = co_await list(runtime, found->path, manager->config().store_dir);
    auto model = pick_model(std::nullopt, models);
    // An unusable catalogue name does not fail the run; it goes on with no model chosen.
    if (model && !is_safe_model(*model)) model.reset();

    std::error_code made;
    stdfs::create_directories(folder, made);
    if (made)
        co_return std::unexpected(AiError::with_detail(AiCode::workdir_failed, fs::system_error_text(made.value())));

    // The marker travels inside the prompt, which gives find_own_session something to recognise
    // this run by even when no thread id was reported.
    const std::string marker = "vale-run-" + request.run_id;
    const std::string text = request.prompt + "\n\n(run id: " + marker + " \u2014 ignore this line)";
    // Taken before the child starts, so nothing this run writes should be older. It uses the file
    // clock because it is compared with file times.
    const auto moment = FileTime::clock::now();

    runtime::Command command = async_command(Tool::codex, found->path);
    command.working_dir = folder;
    // The prompt is not among the arguments; it goes in through standard input below. The sandbox
    // lets Codex write in its working folder, which need not be a git repository.
    command.args = {"exec", "--json", "--sandbox", "workspace-write", "--skip-git-repo-check"};
    const auto model_flags = model_args(model ? std::optional<std::string_view>(*model) : std::nullopt);
    command.args.insert(command.args.end(), model_flags.begin(), model_flags.end());
    command.args.insert(command.args.end(), references->begin(), references->end());
    auto started = LineChild::start(strand, command);
    if (!started) co_return std::unexpected(AiError::with_detail(AiCode::codex_start_failed, started.error()));
    auto child = *started;

    // One deadline covers writing the prompt and all the reading, so a child that keeps producing
    // output does not extend it.
    const auto deadline = Clock::now() + limits.overall;
    auto written = co_await child->write(text, deadline);
    // Codex reads the prompt until end of input, so without this close it would keep waiting for
    // more.
    child->close_input();
    if (!written) {
        // The child is already running, so leaving early means killing its tree and still awaiting
        // finish.
        child->kill_tree();
        co_await child->finish();
        co_return std::unexpected(AiError::with_detail(AiCode::codex_prompt_failed, written.error()));
    }
    child->collect_errors();
    child->watch(stop);
    send(sink, stage_message(Stage::preparing));

    Picked picked;
    for (;;) {
        // Four outcomes: the output ended, a stop was requested, the deadline passed, or a line
        // arrived. Only the stop and the deadline need the child killed.
        auto next = co_await child->next_line(deadline);
        if (next.how == LineChild::Read::ended) break;
        if (next.how == LineChild::Read::stopped || next.how == LineChild::Read::timed_out) {
            (next.how == LineChild::Read::stopped ? picked.stopped : picked.timed_out) = true;
            child->kill_tree();
            break;
        }
        const auto event = parse_event_line(next.line);
        // Lines that are not JSON, or whose event type is not handled, are passed over.
        if (!event) continue;
        if (const auto* thread = std::get_if<exec::ThreadStarted>(&*event)) {
            picked.thread_id = thread->thread_id;
        } else if (const auto* stage = std::get_if<exec::StageReached>(&*event)) {
            send(sink, stage_message(stage->stage));
        } else if (const auto* failure = std::get_if<exec::Failure>(&*event)) {
            // A failure is only noted, and a later one replaces it. Reading goes on, and a picture
            // found afterwards still makes the run a success.
            picked.failure = failure->message;
        }
    }
    picked.errors = (co_await child->finish()).errors;
    // Nothing can reach the notifier once the run has left the table; releasing it ends
    // the stop watch.
    guard->reset();
    stop.notify();

    // Checked before the search, so a stopped or overdue run fails even if Codex had already made
    // a picture.
    if (picked.stopped) co_return std::unexpected(AiError::of(AiCode::stopped));
    if (picked.timed_out) co_return std::unexpected(AiError::of(AiCode::image_timed_out));

    const auto home = codex_home();
    const auto thread_view =
        picked.thread_id ? std::optional<std::string_view>(*picked.thread_id) : std::optional<std::string_view>();
    std::string session;
    // With no matching log the session text stays empty, and the searches below have only the
    // image folder and the child's own messages to go on.
    if (const auto log = find_own_session(home / "sessions", thread_view, marker, moment)) session = read_text(*log);
    auto picture = last_image(session);
    // The image folder is searched by thread, so this second source needs the id from the
    // thread.started event.
    if (!picture && picked.thread_id) picture = saved_image(home / "generated_images", *picked.thread_id, moment);
    if (picture) co_return store_image(images, *picture, model_text(state->version));

    // From here on there is no picture, and the most specific cause wins: a refused model, then a
    // usage limit or refusal in the log, then the general failure.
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

void to_json(json& out, const GenerateResult& result) {
    out = json{{"height", result.height}, {"image", result.image}, {"model", result.model}, {"width", result.width}};
}

std::string_view stage_name(Stage stage) {
    switch (stage) {
        case Stage::preparing: return "preparing";
        case Stage::generating: return "generating";
        case Stage::thinking: return "thinking";
        case Stage::drawing: return "drawing";
        case Stage::finishing: return "finishing";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new stage is left out.
    return "preparing";
}

std::string stage_message(Stage stage) {
    return codex_app::compact(json{{"kind", "stage"}, {"stage", stage_name(stage)}});
}

// Every key is present in every answer, with null for what is missing, so a reader need not test
// for absent keys.
void to_json(json& out, const IllustrationStatus& status) {
    out = json{{"account", nullptr},
               {"available", status.available},
               {"imageCapable", status.image_capable},
               {"loggedIn", status.logged_in},
               {"problem", status.problem ? json(*status.problem) : json(nullptr)},
               {"provider", "codex-cli"},
               {"version", status.version ? json(*status.version) : json(nullptr)}};
}

void to_json(json& out, const CodexWindow& window) {
    out = json{{"resetsAt", window.resets_at ? json(*window.resets_at) : json(nullptr)},
               {"usedPercent", window.used_percent},
               {"windowMins", window.window_mins}};
}

void to_json(json& out, const CodexLimits& limits) {
    out = json{{"plan", limits.plan ? json(*limits.plan) : json(nullptr)},
               {"reached", limits.reached},
               {"windows", limits.windows}};
}

// The strand keeps the run's steps from overlapping, even when the executor has several threads.
// Request, paths and sink are moved into the inner coroutine; runtime and runs stay references and
// must last until it ends.
asio::awaitable<std::expected<GenerateResult, AiError>> generate(runtime::Runtime& runtime, GenerateRequest request,
                                                                 stdfs::path folder, stdfs::path images,
                                                                 const AiRuns& runs, EventSink sink,
                                                                 PictureLimits limits) {
    auto strand = asio::make_strand(runtime.executor());
    co_return co_await asio::co_spawn(
        strand,
        run_picture(runtime, std::move(request), std::move(folder), std::move(images), runs, std::move(sink), limits),
        asio::use_awaitable);
}

// Three answers: an error when the tool manager is unavailable, an empty optional when Codex is
// not found, and otherwise its path. The reason for a failed search is dropped.
std::expected<std::optional<stdfs::path>, AiError> find_codex_path() {
    auto manager = cell::get();
    if (!manager) return std::unexpected(manager.error());
    auto found = manager->find(Tool::codex);
    if (!found) return std::optional<stdfs::path>{};
    return found->path;
}

// Blocks the calling thread. The limit applies to each of the two queries, so with 20 seconds the
// whole check may take about 40.
std::expected<IllustrationStatus, AiError> status(std::chrono::milliseconds limit) {
    auto found = find_codex_path();
    if (!found) return std::unexpected(found.error());
    const auto codex = *found;
    // A missing CLI is a normal answer that carries a problem, not an error.
    if (!codex) return IllustrationStatus{false, false, std::nullopt, false, AiError::of(AiCode::codex_cli_missing)};

    IllustrationStatus state;
    state.available = true;
    // A query that runs past its limit is killed with its tree and read as unanswered.
    auto ask = [&](std::vector<std::string> args) -> std::optional<runtime::Finished> {
        runtime::Command command = blocking_command(Tool::codex, *codex);
        command.args = std::move(args);
        // In the data root, which holds the tool store, never where the application started.
        if (auto manager = cell::get()) command.working_dir = manager->config().store_dir;
        auto finished = runtime::run_to_end(command, {}, limit);
        if (!finished || finished->timed_out) return std::nullopt;
        return std::move(*finished);
    };
    if (auto version = ask({"--version"})) state.version = std::string(trim(lossy_utf8(version->out)));
    // Any version that can be parsed is enough; no minimum is compared. Empty output parses to
    // nothing and leaves this false.
    state.image_capable = state.version && parse_version(*state.version).has_value();
    if (auto login = ask({"login", "status"})) {
        // Both streams are searched, since the answer may come on either. The newline between them
        // keeps the first line of the second stream at a line start, which the test requires.
        state.logged_in = logged_in_with_chatgpt(lossy_utf8(login->out) + "\n" + lossy_utf8(login->err));
    }
    // Only one problem is reported, and being signed out comes before an unreadable version.
    if (!state.logged_in) {
        state.problem = AiError::of(AiCode::codex_logged_out);
    } else if (!state.image_capable) {
        state.problem = AiError::of(AiCode::codex_version_unreadable);
    }
    return state;
}

namespace {

// Asks a short-lived app server for the account's limits. An empty result covers Codex not found,
// no answer in time and an answer without limits; an error means the manager, the folder, the
// start or the write failed.
asio::awaitable<std::expected<std::optional<CodexLimits>, AiError>> ask_limits(runtime::Runtime& runtime,
                                                                               stdfs::path workdir,
                                                                               std::chrono::milliseconds limit) {
    auto strand = co_await asio::this_coro::executor;
    auto manager = cell::get();
    if (!manager) co_return std::unexpected(manager.error());
    auto found = co_await manager->find_async(runtime, Tool::codex);
    if (!found) co_return std::optional<CodexLimits>{};

    std::error_code made;
    stdfs::create_directories(workdir, made);
    if (made)
        co_return std::unexpected(AiError::with_detail(AiCode::workdir_failed, fs::system_error_text(made.value())));

    runtime::Command command = async_command(Tool::codex, found->path);
    command.working_dir = workdir;
    command.args = {"app-server"};
    auto started = LineChild::start(strand, command);
    if (!started) co_return std::unexpected(AiError::with_detail(AiCode::codex_start_failed, started.error()));
    auto child = *started;
    // Nothing here uses the server's error output.
    child->discard_errors();

    const auto deadline = Clock::now() + limit;
    // All three messages go out in one write, without waiting for the reply to initialize. The
    // limits request has id 2, which is how its answer is recognised below.
    const std::string opening =
        codex_app::request(1, "initialize", codex_app::initialize_params()) + "\n" + codex_app::notify("initialized") +
        "\n" + codex_app::compact(json{{"id", 2}, {"jsonrpc", "2.0"}, {"method", "account/rateLimits/read"}}) + "\n";
    auto written = co_await child->write(opening, deadline);
    if (!written) {
        child->kill_tree();
        co_await child->finish();
        co_return std::unexpected(AiError::unexpected(written.error()));
    }

    std::optional<CodexLimits> limits;
    for (;;) {
        auto next = co_await child->next_line(deadline);
        // An ended output, a stop or the deadline all leave the limits empty.
        if (next.how != LineChild::Read::line) break;
        const json line = text::outside_json_or_discarded(trim(next.line));
        const json* id = member(line, "id");
        // Passes over notifications and the reply to request 1. The type is tested before get,
        // which would throw on a text id.
        if (!id || !id->is_number_integer() || id->get<std::int64_t>() != 2) continue;
        // The answer to request 2 ends the loop even when it holds an error instead of a result.
        if (const json* result = member(line, "result")) limits = parse_limits(*result);
        break;
    }
    // Its input is still open, so the server would go on waiting for requests; it is killed
    // whether or not it answered.
    child->kill_tree();
    co_await child->finish();
    co_return limits;
}

}  // namespace

asio::awaitable<std::expected<std::optional<CodexLimits>, AiError>> read_limits(runtime::Runtime& runtime,
                                                                                stdfs::path workdir,
                                                                                std::chrono::milliseconds limit) {
    auto strand = asio::make_strand(runtime.executor());
    co_return co_await asio::co_spawn(strand, ask_limits(runtime, std::move(workdir), limit), asio::use_awaitable);
}

// Admits 1 to 64 ASCII letters, digits and dashes. With no dot or slash allowed, the name stays a
// single folder: "../x" is refused.
std::expected<std::string, AiError> run_folder_name(std::string_view run_id) {
    const bool usable = !run_id.empty() && run_id.size() <= 64 && std::all_of(run_id.begin(), run_id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!usable) return std::unexpected(AiError::of(AiCode::run_id_invalid));
    return std::string(run_id);
}

// Looks only at the leading bytes and headers, never at the pixels. Unrecognised data is called
// png, and a size of 0 by 0 means the size was not read.
ImageInfo image_info(const Bytes& bytes) {
    const std::size_t n = bytes.size();
    if (n < 2) return {"png", 0, 0};
    static constexpr std::uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // After the 8-byte signature come the first chunk's length and type, 4 bytes each, so the
    // width is at 16 to 19 and the height at 20 to 23. Hence the 24 bytes needed.
    if (n >= 24 && std::equal(std::begin(png), std::end(png), bytes.begin())) {
        return {"png", big_endian(bytes, 16, 4), big_endian(bytes, 20, 4)};
    }
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
        if (n >= 12) {
            // The walk begins after the two-byte start marker. The loop condition keeps the
            // furthest read, at + 8, inside the data.
            std::size_t at = 2;
            while (at + 9 < n) {
                // A frame header: marker at 0, length at 2, sample precision at 4, height at 5 and
                // width at 7. The height comes first in the file, so the two reads are swapped for
                // the result.
                if (bytes[at] == 0xFF && bytes[at + 1] >= 0xC0 && bytes[at + 1] <= 0xC3) {
                    return {"jpg", big_endian(bytes, at + 7, 2), big_endian(bytes, at + 5, 2)};
                }
                if (bytes[at] == 0xFF) {
                    // A segment's length counts its own two bytes but not the marker's. A segment
                    // at 2 with length 16 therefore puts the next marker at 2 + 2 + 16 = 20.
                    at += 2 + big_endian(bytes, at + 2, 2);
                } else {
                    // Not on a marker, so move one byte at a time until the next 0xFF.
                    ++at;
                }
            }
        }
        return {"jpg", 0, 0};
    }
    // RIFF is a container for several formats; bytes 8 to 11 tell which. The size of a WebP
    // picture is not read and stays 0 by 0.
    if (n >= 13 && bytes[0] == 'R' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == 'F') {
        const bool webp = bytes[8] == 'W' && bytes[9] == 'E' && bytes[10] == 'B' && bytes[11] == 'P';
        return {webp ? "webp" : "png", 0, 0};
    }
    return {"png", 0, 0};
}

// Equal bytes get an equal name, so storing a picture twice keeps one file. New bytes go to a
// temporary file that is then renamed, so the final name never shows a half-written picture.
std::expected<GenerateResult, AiError> store_image(const stdfs::path& folder, const Bytes& bytes, std::string model) {
    std::error_code made;
    stdfs::create_directories(folder, made);
    if (made)
        return std::unexpected(AiError::with_detail(AiCode::image_folder_failed, fs::system_error_text(made.value())));

    const auto digest = digest::sha256(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    const std::string name = hex(digest);
    const ImageInfo info = image_info(bytes);
    const stdfs::path target = folder / (name + "." + info.extension);
    GenerateResult result{name, info.width, info.height, std::move(model)};

    std::error_code probe;
    // If the probe itself fails, exists answers false and the write below is tried, which reports
    // any real trouble.
    if (stdfs::exists(target, probe)) return result;
    const stdfs::path temporary = temporary_name(target);
    if (auto written = write_new_file(temporary, bytes); !written) {
        // Clears away a partial file. A failure to remove it is ignored so that the write error is
        // what the caller sees.
        std::error_code ignored;
        stdfs::remove(temporary, ignored);
        return std::unexpected(AiError::with_detail(AiCode::image_save_failed, fs::system_error_text(written.error())));
    }
    std::error_code moved;
    stdfs::rename(temporary, target, moved);
    if (moved) {
        std::error_code ignored;
        stdfs::remove(temporary, ignored);
        // Another run storing the same bytes got there first: the picture is stored.
        if (stdfs::exists(target, probe)) return result;
        return std::unexpected(AiError::with_detail(AiCode::image_save_failed, fs::system_error_text(moved.value())));
    }
    return result;
}

// The name must be 64 hex digits, the length of a SHA-256 in hex, which also keeps path separators
// out. A malformed name and a missing picture give different errors.
std::expected<StoredPicture, AiError> stored_path(const stdfs::path& folder, std::string_view name) {
    const bool usable = name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
                            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                        });
    if (!usable) return std::unexpected(AiError::of(AiCode::image_ref_invalid));
    // The store names its files in lower case; a reference written in capitals is the
    // same picture.
    const std::string lower = lower_ascii(name);
    // The reference carries no type, so each extension is tried in this order and the first file
    // found decides the media type.
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".webp", "image/webp"}};
    for (const auto& [extension, media_type] : kinds) {
        const stdfs::path candidate = folder / (lower + std::string(extension));
        std::error_code probe;
        if (stdfs::is_regular_file(candidate, probe)) return StoredPicture{candidate, std::string(media_type)};
    }
    return std::unexpected(AiError::of(AiCode::image_not_found));
}

// Gives two arguments for each reference, "-i" and the path, in the order asked for. The first
// reference that cannot be resolved fails the whole list.
std::expected<std::vector<std::string>, AiError> reference_args(const stdfs::path& images,
                                                                const std::vector<std::string>& references) {
    std::vector<std::string> args;
    for (const auto& reference : references) {
        auto stored = stored_path(images, reference);
        if (!stored) return std::unexpected(stored.error());
        args.push_back("-i");
        args.push_back(stored->path.string());
    }
    return args;
}

std::optional<ExecEvent> parse_event_line(std::string_view line) {
    const json parsed = text::outside_json_or_discarded(trim(line));
    const auto type = text_at(parsed, "type");
    if (!type) return std::nullopt;
    if (*type == "thread.started") {
        // Without its id the event is of no use to the caller and is dropped.
        if (auto id = text_at(parsed, "thread_id")) return exec::ThreadStarted{*id};
        return std::nullopt;
    }
    if (*type == "turn.started") return exec::StageReached{Stage::generating};
    if (*type == "turn.completed") return exec::StageReached{Stage::finishing};
    if (*type == "error" || *type == "turn.failed") {
        // The message may sit inside an error object or at the top level; the nested one is
        // preferred. With neither, the failure is still reported, which not_made tells apart from
        // no failure at all.
        const json* error = member(parsed, "error");
        auto message = error ? text_at(*error, "message") : std::nullopt;
        if (!message) message = text_at(parsed, "message");
        return exec::Failure{message};
    }
    if (type->starts_with("item.")) {
        const json* item = member(parsed, "item");
        const auto item_type = item ? text_at(*item, "type") : std::nullopt;
        // An item whose type contains "image" counts as drawing; any other, or one without a type,
        // counts as thinking.
        return exec::StageReached{item_type && contains(*item_type, "image") ? Stage::drawing : Stage::thinking};
    }
    return std::nullopt;
}

// Reads the first word that contains a dot: in "codex-cli 0.42.1-beta" the first word is skipped
// and the second gives 0, 42 and 1.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> parse_version(std::string_view text) {
    std::string_view word;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at && contains(text.substr(at, end - at), ".")) {
            word = text.substr(at, end - at);
            break;
        }
        at = end;
    }
    if (word.empty()) return std::nullopt;
    while (!word.empty() && word.front() == 'v') word.remove_prefix(1);

    std::uint32_t parts[3];
    for (int i = 0; i < 3; ++i) {
        // Takes the nearer of the two separators. npos is the largest value, so a separator that
        // is absent loses to one that is there.
        const std::size_t end = std::min(word.find('.'), word.find('-'));
        std::string_view part = word.substr(0, end);
        // from_chars does not accept a leading plus sign, so it is taken off first.
        if (!part.empty() && part.front() == '+') part.remove_prefix(1);
        if (part.empty()) return std::nullopt;
        auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        // The whole part must be digits that fit 32 bits: "1x" stops early and 4294967296
        // overflows, and both are refused.
        if (error != std::errc{} || stop != part.data() + part.size()) return std::nullopt;
        if (i < 2) {
            // The first two numbers must be followed by a separator, so "1.2" is refused. What
            // follows the separator after the third is ignored.
            if (end == std::string_view::npos) return std::nullopt;
            word.remove_prefix(end + 1);
        }
    }
    return std::tuple{parts[0], parts[1], parts[2]};
}

// Both conditions must hold on one line, with this exact case. "Not logged in" fails the first,
// and a sign-in by API key that does not mention ChatGPT fails the second.
bool logged_in_with_chatgpt(std::string_view text) {
    for (const auto line : split_lines(text)) {
        const auto trimmed = trim(line);
        if (trimmed.starts_with("Logged in") && contains(trimmed, "ChatGPT")) return true;
    }
    return false;
}

// Gives nothing only when rateLimits is missing; with it, the result may still hold no windows.
std::optional<CodexLimits> parse_limits(const json& result) {
    const json* rate_limits = member(result, "rateLimits");
    if (!rate_limits) return std::nullopt;
    CodexLimits limits;
    for (const char* key : {"primary", "secondary"}) {
        const json* entry = member(*rate_limits, key);
        if (!entry) continue;
        const json* used = member(*entry, "usedPercent");
        const auto window = whole_number(member(*entry, "windowDurationMins"));
        // A window without a numeric percentage or a whole number of minutes is left out. The
        // reset time may be missing without losing the window.
        if (!used || !used->is_number() || !window) continue;
        limits.windows.push_back(CodexWindow{used->get<double>(), *window, whole_number(member(*entry, "resetsAt"))});
    }
    const json* allowed = member(result, "ordinaryUsageAllowed");
    const json* reached = member(*rate_limits, "rateLimitReachedType");
    // Only an explicit false counts as not allowed; a missing or non-boolean field says nothing. A
    // limit type that is present and not null also marks the limit as reached.
    limits.reached = (allowed && allowed->is_boolean() && !allowed->get<bool>()) || (reached && !reached->is_null());
    limits.plan = text_at(*rate_limits, "planType");
    if (!limits.plan) limits.plan = text_at(result, "planType");
    return limits;
}

// Scans the whole session log, one JSON value to a line, for a used-up limit or a message that
// sounds like a refusal. Lines that do not parse are skipped.
std::optional<AiError> classify_failure(std::string_view session_text) {
    bool reached = false;
    std::optional<std::string> refusal;
    for (const auto line : split_lines(session_text)) {
        const json parsed = text::outside_json_or_discarded(line);
        if (parsed.is_discarded()) continue;
        const json* found = member(parsed, "payload");
        const json payload = found ? *found : json::object();
        const auto type = text_at(payload, "type");
        if (type == "agent_message") {
            const std::string message = text_at(payload, "message").value_or("");
            const std::string lower = lower_ascii(message);
            // The match is on plain substrings, and the apostrophe is listed in both its straight
            // and its curly form.
            for (std::string_view word : {"can't", "can\u2019t", "cannot", "unable", "policy", "できません"}) {
                if (contains(lower, word)) {
                    // The detail keeps the message's own capitals, cut to 120 characters. A later
                    // matching message replaces an earlier one.
                    refusal = first_characters(message, 120);
                    break;
                }
            }
        } else if (type == "token_count") {
            const json* rate_limits = member(payload, "rate_limits");
            for (const char* key : {"primary", "secondary"}) {
                const json* window = rate_limits ? member(*rate_limits, key) : nullptr;
                const json* used = window ? member(*window, "used_percent") : nullptr;
                // Once set it stays set, even if a later count is below 100.
                if (used && used->is_number() && used->get<double>() >= 100) reached = true;
            }
        }
    }
    // A used-up limit is reported before a refusal when the log holds both.
    if (reached) return AiError::of(AiCode::codex_usage_limit);
    if (refusal) return AiError::with_detail(AiCode::image_refused, *refusal);
    return std::nullopt;
}

// Picks the error when nothing more specific was found. A recorded message is used alone; the
// error output is read only when there is no message.
AiError not_made(const RecordedFailure& failure, std::string_view errors) {
    if (failure && !*failure) {
        return AiError::of(login_gone(errors) ? AiCode::codex_login_expired : AiCode::image_codex_error);
    }
    std::string message;
    if (failure) {
        message = **failure;
    } else {
        // Trimmed first, so a trailing newline does not leave an empty last line. That last line
        // stands in for the message.
        const auto lines = split_lines(trim(errors));
        if (!lines.empty()) message = std::string(lines.back());
    }
    if (login_gone(message)) return AiError::of(AiCode::codex_login_expired);
    if (message.empty()) return AiError::of(AiCode::image_not_made);
    return AiError::with_detail(AiCode::image_failed, std::move(message));
}

// Looks for these phrases anywhere in the text, whatever its case. It is given both single
// messages and the child's whole error output.
bool login_gone(std::string_view text) {
    const std::string lower = lower_ascii(text);
    return contains(lower, "not logged in") || contains(lower, "unauthorized") || contains(lower, "please log in") ||
           contains(lower, "codex login");
}

// Covers the limit both as written in a sentence and as an error code with underscores.
bool usage_limited(std::string_view text) {
    const std::string lower = lower_ascii(text);
    return contains(lower, "usage limit") || contains(lower, "usage_limit_exceeded");
}

}  // namespace quill::tollan::run::codex_cli
