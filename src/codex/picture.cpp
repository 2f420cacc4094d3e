/*
 * Runs one `codex exec` child per request and stores the picture it leaves behind. generate_image
 * claims the run id, resolves the paths and hands the child to run_picture on a strand of its own;
 * afterwards it looks for the picture in Codex's image folder and then in the session log. The
 * child's JSON lines pass through note_event into an ExecTrace, whose thread id serves that lookup
 * and whose texts let classify_failure word the error when no picture turns up. codex_cancel meets
 * a run only through the run table and its CancelSignal, each behind its own mutex.
 */
#include "picture.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/fs/atomic_write.h"
#include "platform/fs/system_error.h"
#include "platform/text/outside_json.h"
#include "src/codex/codex_text.h"
#include "src/codex/codex_usage.h"
#include "src/codex/model_list.h"
#include "src/codex/photo_jpeg.h"
#include "src/files/path_rule.h"
#include "src/runners/tool_access.h"
#include "tollan/core/codex_image.h"
#include "tollan/core/text.h"
#include "tollan/run/line_child.h"

namespace quill::codex {
namespace {

using nlohmann::json;
using runtime::Clock;
using tollan::run::LineChild;
namespace stdfs = std::filesystem;

// The cancel of one picture run. A cancel that comes before the tool is started is kept
// and stops the run as soon as it gets that far.
class CancelSignal {
public:
    // fire() and attach() take the same lock, so whichever comes second sees what the first one
    // did: with a child attached it is stopped here, otherwise the flag waits for attach().
    void fire() {
        std::lock_guard lock(mutex_);
        fired_ = true;
        if (auto run = run_.lock()) run->stop();
    }
    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }
    void attach(const std::shared_ptr<LineChild>& run) {
        std::lock_guard lock(mutex_);
        run_ = run;
        if (fired_) run->stop();
    }

private:
    std::mutex mutex_;
    bool fired_ = false;
    // Weak, so the signal does not keep a finished child alive; once the child is gone lock()
    // gives null and fire() only sets the flag.
    std::weak_ptr<LineChild> run_;
};

// Run id → the cancel of the run that holds it.
std::mutex runs_lock;
// The reference carries no protection of its own: hold runs_lock for as long as the map or an
// iterator into it is used.
std::map<std::string, std::shared_ptr<CancelSignal>>& runs() {
    static std::map<std::string, std::shared_ptr<CancelSignal>> map;
    return map;
}

// Registered from the very start of the command, so no cancel is lost; on the way out
// the entry is removed only while it is still this run's own. An id that a running run
// holds is not taken over: that run could no longer be cancelled.
class Registration {
public:
    Registration(std::optional<std::string> id, std::shared_ptr<CancelSignal> signal)
        : id_(std::move(id)), signal_(std::move(signal)) {
        // A run without an id is never entered in the table, so codex_cancel cannot reach it.
        if (!id_) return;
        std::lock_guard lock(runs_lock);
        // emplace leaves an existing entry as it is. Dropping the id here keeps end() from looking
        // for an entry that belongs to the other run.
        if (!runs().emplace(*id_, signal_).second) {
            id_.reset();
            refused_ = true;
        }
    }
    // Whether another run holds the id.
    bool refused() const { return refused_; }
    ~Registration() { end(); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // May be called twice: the first call clears the id, so the destructor does nothing after
    // generate_image has ended the registration itself.
    void end() {
        if (!id_) return;
        std::lock_guard lock(runs_lock);
        const auto found = runs().find(*id_);
        if (found != runs().end() && found->second == signal_) runs().erase(found);
        id_.reset();
    }

private:
    std::optional<std::string> id_;
    std::shared_ptr<CancelSignal> signal_;
    bool refused_ = false;
};

// Null for a missing key and for a value that is no object, so events of any shape can be probed.
// The pointer leads into `object` and is valid only as long as that is.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A value of another type counts as absent; get<std::string>() would throw on it.
std::optional<std::string> text_of(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// output_ended says only that the child's output came to its end, not that a picture was made.
enum class Ending { output_ended, cancelled, timed_out };

struct Outcome {
    Ending ending = Ending::output_ended;
    ExecTrace trace;
    std::string errors;
};

// An unexpected result means the child could not be started or given its prompt. Cancel and
// timeout come back as an Outcome, and generate_image words them.
asio::awaitable<std::expected<Outcome, std::string>> run_picture(stdfs::path program, stdfs::path folder,
                                                                 std::string prompt,
                                                                 std::shared_ptr<CancelSignal> signal,
                                                                 shell::Channel progress, PictureLimits limits) {
    auto strand = co_await asio::this_coro::executor;
    const auto models = co_await list_models(program, limits.models);
    // While the models are listed no child is attached that a cancel could stop, so the flag is
    // checked here. A cancel that falls between this check and attach() is caught by attach().
    if (signal->fired()) co_return Outcome{Ending::cancelled, {}, {}};
    const auto model = tollan::pick_model(std::nullopt, models);
    // `--json` makes the tool print one event per line, which the loop below depends on. The
    // prompt is not among the arguments; it goes through standard input.
    std::vector<std::string> args = {"exec", "--json", "--sandbox", "workspace-write", "--skip-git-repo-check"};
    const auto model_args = tollan::model_args(model ? std::optional<std::string_view>(*model) : std::nullopt);
    args.insert(args.end(), model_args.begin(), model_args.end());

    const auto command = runners::tool_command("codex", program, std::move(args), std::move(folder));
    auto started = LineChild::start(strand, command);
    if (!started) co_return std::unexpected("codex:setup: codex を起動できませんでした (" + started.error() + ")");
    auto run = *started;
    signal->attach(run);
    // One deadline covers both writing the prompt and reading the output. Model listing and
    // finish() have limits of their own, so the defaults allow 20 + 300 + 10 seconds in all.
    const auto deadline = Clock::now() + limits.overall;
    auto written = co_await run->write(prompt, deadline);
    // The tool reads its prompt up to the end of input, so it would keep waiting if this stayed
    // open.
    run->close_input();
    if (!written) {
        run->kill_tree();
        co_await run->finish(limits.settle);
        co_return std::unexpected("codex:setup: prompt を渡せませんでした (" + written.error() + ")");
    }
    run->collect_errors();
    progress.send("準備中");

    Outcome outcome;
    std::string last_label;
    for (;;) {
        auto next = co_await run->next_line(deadline);
        if (next.how == LineChild::Read::ended) break;
        // `stopped` is how a cancel shows up here. Both endings kill the process tree before
        // finish() is awaited below.
        if (next.how == LineChild::Read::stopped || next.how == LineChild::Read::timed_out) {
            outcome.ending = next.how == LineChild::Read::stopped ? Ending::cancelled : Ending::timed_out;
            run->kill_tree();
            break;
        }
        // A line that does not parse is skipped; stray output does not fail the run.
        const json line = text::outside_json_or_discarded(next.line);
        if (line.is_discarded()) continue;
        note_event(line, outcome.trace);
        // Only a change of label is sent: three reasoning items in a row give one "考えています". A
        // label that returns after a different one is sent again.
        if (const auto label = progress_label(line); label && *label != last_label) {
            last_label = *label;
            progress.send(last_label);
        }
    }
    outcome.errors = (co_await run->finish(limits.settle)).errors;
    co_return outcome;
}

// An empty file gives an empty string, not nullopt: copying nothing sets the fail bit on `text`,
// while the check below looks at `in`.
std::optional<std::string> read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

// Letter case does not matter: "a.JPG" is a JPEG target too.
bool is_jpeg_target(const stdfs::path& target) {
    const auto extension = lower_ascii(target.extension().string());
    return extension == ".jpg" || extension == ".jpeg";
}

// The text with its detail in parentheses; a failure with nothing to add ends without them.
std::string with_detail(std::string text, const std::string& detail) {
    if (detail.empty()) return text;
    return text + " (" + detail + ")";
}

}  // namespace

// Absent values are written as null, so the four keys are there in every answer.
void to_json(json& out, const GenerateResult& result) {
    out = json{{"savePath", result.save_path},
               {"width", result.width ? json(*result.width) : json(nullptr)},
               {"height", result.height ? json(*result.height) : json(nullptr)},
               {"threadId", result.thread_id ? json(*result.thread_id) : json(nullptr)}};
}

// Folds one event into the trace: errors pile up in order, the first thread id stays, and the
// latest agent message that is not blank replaces the one before.
void note_event(const json& line, ExecTrace& trace) {
    const auto type = text_of(line, "type");
    if (type == "error" || type == "turn.failed") {
        // The message is sought at the top level, then inside "error". If that yields no string
        // the type itself is recorded, so a bare {"type":"turn.failed"} adds "turn.failed".
        const json* message = member(line, "message");
        if (!message) {
            const json* error = member(line, "error");
            message = error ? member(*error, "message") : nullptr;
        }
        trace.errors.push_back(message && message->is_string() ? message->get<std::string>() : *type);
    }
    if (type == "thread.started" && !trace.thread_id) trace.thread_id = text_of(line, "thread_id");
    if (const json* item = member(line, "item")) {
        const auto item_type = text_of(*item, "type");
        if (item_type == "agent_message") {
            if (const auto text = text_of(*item, "text"); text && !blank(*text)) trace.agent_text = text;
        }
        if (item_type == "error") {
            if (const auto message = text_of(*item, "message")) trace.errors.push_back(*message);
        }
    }
}

// No value means the event has no label of its own, and the caller leaves the last one standing.
std::optional<std::string> progress_label(const json& line) {
    const auto type = text_of(line, "type");
    if (!type) return std::nullopt;
    if (*type == "thread.started") return "準備中";
    if (*type == "turn.started") return "生成中";
    if (*type == "turn.completed") return "仕上げ中";
    if (type->starts_with("item")) {
        const json* item = member(line, "item");
        const auto item_type = item ? text_of(*item, "type") : std::nullopt;
        if (item_type && contains(*item_type, "image")) return "画像を作っています";
        return "考えています";
    }
    return std::nullopt;
}

// The order of the checks is the rule: the first match wins, so text holding both "model is not
// supported" and "rate limit" is reported as codex:model. New cases need their place chosen with
// that in mind.
std::string classify_failure(const ExecTrace& trace, std::string_view error_output,
                             const std::optional<std::string>& log_text) {
    std::string haystack;
    // Event errors come first, so the detail cut by first() prefers them to the error output and
    // the agent's text. Matching uses the lowered copy, the detail keeps the original letters.
    for (const auto& error : trace.errors) haystack += error + "\n";
    haystack += error_output;
    if (trace.agent_text) haystack += "\n" + *trace.agent_text;
    const std::string lower = lower_ascii(haystack);
    const auto first = [&](std::size_t limit) { return first_line(haystack, limit); };

    if (contains(lower, "model is not supported"))
        return with_detail("codex:model: 使えないモデルを指定されました", first(120));
    if (contains(lower, "image tool failed to start") || contains(lower, "code-mode-host") ||
        contains(lower, "code mode host")) {
        return with_detail("codex:setup: 画像ツールを起動できませんでした", first(80));
    }
    if (login_gone(lower)) return with_detail("codex:auth: ChatGPT にサインインしていません", first(80));
    // The figures come from the session log alone. One full window is enough: primary at 100 and
    // secondary at 40 means rate_limit, even if no message mentions a limit.
    const auto usage = log_text ? std::optional(parse_codex_usage(*log_text)) : std::nullopt;
    const bool window_used_up = usage && ((usage->primary && usage->primary->used_percent >= 100) ||
                                          (usage->secondary && usage->secondary->used_percent >= 100));
    if (window_used_up || contains(lower, "usage limit") || contains(lower, "rate limit") ||
        contains(lower, "too many requests")) {
        return "codex:rate_limit: ChatGPT プランの利用枠を使い切りました";
    }
    if (usage && usage->credits && !usage->credits->has_credits && usage->credits->balance == "0" &&
        contains(lower, "credit")) {
        return "codex:credits: 利用枠を使い切り、追加クレジットも残っていません";
    }
    if (contains(lower, "safety") || contains(lower, "content policy") || contains(lower, "can't help") ||
        contains(lower, "cannot help") || contains(haystack, "安全") || contains(haystack, "拒否")) {
        return with_detail("codex:safety: 安全上の理由で作られませんでした", first(80));
    }
    // A thread id shows that the tool did begin its work, so only the picture is missing; without
    // one the run counts as a failed setup.
    if (trace.thread_id) {
        // The agent's own words say best why no picture came; without them, what went wrong.
        return with_detail("codex:no_image: 画像が作られませんでした",
                           trace.agent_text ? first_line(*trace.agent_text, 80) : first(80));
    }
    return with_detail("codex:setup: codex を実行できませんでした", first(80));
}

std::expected<void, std::string> codex_cancel(const std::string& run_id) {
    std::shared_ptr<CancelSignal> signal;
    {
        std::lock_guard lock(runs_lock);
        const auto found = runs().find(run_id);
        if (found == runs().end()) return {};
        // The copied pointer keeps the signal alive if the run ends meanwhile, and lets fire() run
        // after runs_lock is released, so stopping a child does not hold up other runs.
        signal = found->second;
    }
    signal->fire();
    return {};
}

asio::awaitable<std::expected<GenerateResult, std::string>> generate_image(PictureRequest request,
                                                                           shell::Channel progress,
                                                                           PictureLimits limits) {
    auto signal = std::make_shared<CancelSignal>();
    Registration registration(request.run_id, signal);
    if (registration.refused()) {
        co_return std::unexpected("codex:busy: 実行 ID " + *request.run_id + " の画像生成はすでに動いています");
    }

    // The picture is the page's file: it must land inside `.quill/`.
    auto target = files::resolve_page_path(request.save_path);
    if (!target) co_return std::unexpected(target.error());
    auto folder = files::resolve_within_worktree(".quill/codex-work");
    if (!folder) co_return std::unexpected(folder.error());
    std::error_code made;
    stdfs::create_directories(*folder, made);
    if (made) co_return std::unexpected("mkdir failed: " + fs::system_error_text(made.value()));

    const auto access = runners::tool_access();
    const auto in_use = access.begin("codex");
    const auto program = access.find("codex");
    if (!program) co_return std::unexpected(std::string("codex:setup: ChatGPT (Codex) がインストールされていません"));
    if (signal->fired()) co_return std::unexpected(std::string("codex:cancelled: 中断しました"));

    // Read before the child starts, from the clock that file times use, so that files written by
    // this run do not predate it. Both lookups below are given it.
    const auto moment = stdfs::file_time_type::clock::now();
    auto executor = co_await asio::this_coro::executor;
    // run_picture takes its executor as the strand for the child, hence the separate strand. Only
    // the prompt is moved out of the request; save_path is still needed below.
    auto outcome = co_await asio::co_spawn(
        asio::make_strand(executor),
        run_picture(*program, *folder, std::move(request.prompt), signal, progress, limits), asio::use_awaitable);
    // The id is free again from here on: a cancel that arrives during the lookup and saving finds
    // no entry and changes nothing.
    registration.end();
    if (!outcome) co_return std::unexpected(outcome.error());
    if (outcome->ending == Ending::cancelled) co_return std::unexpected(std::string("codex:cancelled: 中断しました"));
    if (outcome->ending == Ending::timed_out) {
        co_return std::unexpected(std::string("codex:timeout: 写真の生成が時間内に終わりませんでした"));
    }

    const auto& trace = outcome->trace;
    const auto home = tollan::codex_home();
    // Serves twice: as the second place to look for the picture and as the source of the usage
    // figures in classify_failure. It stays empty if the log is missing or unreadable.
    std::optional<std::string> log_text;
    if (const auto log = tollan::find_own_session(home / "sessions", trace.thread_id, "", moment)) {
        log_text = read_text(*log);
    }
    std::optional<tollan::Bytes> picture;
    if (trace.thread_id) picture = tollan::saved_image(home / "generated_images", *trace.thread_id, moment);
    if (!picture && log_text) picture = tollan::last_image(*log_text);
    if (!picture)
        co_return std::unexpected(classify_failure(trace, tollan::without_codex_notices(outcome->errors), log_text));

    // Made only once there is a picture, so a failed run leaves no new folders at the save path.
    stdfs::create_directories(target->parent_path(), made);
    if (made) co_return std::unexpected("保存先を作れませんでした: " + fs::system_error_text(made.value()));
    Bytes bytes(picture->begin(), picture->end());
    // A picture that cannot be compressed ends the run with nothing stored. For other extensions
    // the bytes are stored as they came.
    if (is_jpeg_target(*target)) {
        auto jpeg = compress_photo_jpeg(bytes);
        if (!jpeg) co_return std::unexpected(jpeg.error());
        bytes = std::move(*jpeg);
    }
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = fs::write_atomically(*target, content); !written) {
        co_return std::unexpected("画像を保存できませんでした: " + fs::system_error_text(written.error()));
    }
    // Measured on the stored bytes, so a picture 1680 pixels wide saved as .jpg reports 840. An
    // unreadable size is no failure; width and height are then empty.
    const auto size = picture_size(bytes);
    co_return GenerateResult{request.save_path, size ? std::optional(size->first) : std::nullopt,
                             size ? std::optional(size->second) : std::nullopt, trace.thread_id};
}

}  // namespace quill::codex
