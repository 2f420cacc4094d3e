/*
 * Turns a JSON job description into a typed job, tests it against the registry, runs it and turns
 * the outcome back into JSON. Reading answers a bad description with a plain refusal text, while
 * the later steps fail with AiError. Dispatch picks the code to run by task and ai; status queries
 * go through the blocking pool, and a picture run gets a scratch folder for itself alone. Results
 * pass through the to_value overloads, which make sure the JSON can be written. A stop job reaches
 * another run through the shared AiRuns.
 */
#include "job.h"

#include <array>
#include <random>
#include <system_error>

#include "tollan/run/cells.h"
#include "tollan/run/codex_chat.h"
#include "tollan/run/json_fields.h"
#include "tollan/run/registry.h"

namespace quill::tollan::run::job {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Refusal = std::unexpected<std::string>;

using json_fields::refuse;

using json_fields::present;

std::expected<std::string, std::string> text_field(const Json& object, const char* key, std::string_view expected) {
    const Json* value = present(object, key);
    if (!value) return refuse(std::string("missing field `") + key + "`", expected);
    if (!value->is_string()) return refuse(std::string("invalid type at `") + key + "`", "a string");
    return value->get<std::string>();
}

// Writes the value once, so that a text the writer cannot take (bytes that are not
// UTF-8) fails here as the job's error, not later on the way out.
std::expected<Json, AiError> written(Json value) {
    try {
        (void)value.dump();
    } catch (const Json::exception& failure) {
        return std::unexpected(AiError::unexpected(failure.what()));
    }
    return value;
}

template <class Outcome>
std::expected<Json, AiError> passed_on(Outcome outcome) {
    // The overload of to_value follows from the outcome's type. It can fail too, so a job that
    // succeeded may still end as an error here.
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return to_value(*outcome);
}

std::string random_part() {
    // Each thread has its own generator, so calls on different threads need no lock.
    static thread_local std::mt19937_64 generator(std::random_device{}());
    constexpr std::string_view digits = "0123456789abcdef";
    std::string part;
    for (int i = 0; i < 16; ++i) part += digits[generator() % digits.size()];
    return part;
}

// The id becomes part of a folder name, so separators and dots are refused. The ranges are spelled
// out, which keeps the locale from letting in other letters.
bool run_id_is_valid(std::string_view run_id) {
    if (run_id.empty() || run_id.size() > 64) return false;
    for (const char c : run_id) {
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && c != '-') return false;
    }
    return true;
}

asio::awaitable<std::expected<Json, AiError>> image(runtime::Runtime& runtime, codex_cli::GenerateRequest request,
                                                    const AiRuns& runs, Place place, EventSink sink) {
    // The run id is needed here, before the request is moved into generate below.
    auto folder = image_folder(place.dir, request.run_id);
    if (!folder) co_return std::unexpected(folder.error());
    auto made = co_await codex_cli::generate(runtime, std::move(request), *folder, place.images, runs, std::move(sink));
    std::error_code ignored;
    // Done before the outcome is looked at, so a failed run gives up its folder just as a
    // successful one does. The finished picture lies in the image store by then, and a removal
    // that fails does not change the result.
    fs::remove_all(*folder, ignored);
    if (!made) co_return std::unexpected(made.error());
    co_return to_value(*made);
}

template <class Fn>
asio::awaitable<std::expected<Json, AiError>> on_pool(runtime::Runtime& runtime, Fn fn) {
    // Declared outside the try block so that it can be used after it, which requires the result
    // type of fn to be default constructible.
    std::invoke_result_t<Fn> outcome;
    try {
        outcome = co_await runtime.run_blocking(std::move(fn));
    } catch (const std::exception& failure) {
        // An exception that comes out of the await becomes the job's error instead of leaving the
        // coroutine.
        co_return std::unexpected(AiError::unexpected(failure.what()));
    }
    co_return passed_on(std::move(outcome));
}

asio::awaitable<std::expected<Json, AiError>> models(runtime::Runtime& runtime) {
    auto manager = cell::get();
    if (!manager) co_return std::unexpected(manager.error());
    // Without Codex there is simply nothing to choose from.
    auto found = co_await manager->find_async(runtime, Tool::codex);
    if (!found) co_return to_value(std::vector<CodexModel>{});
    co_return to_value(co_await list(runtime, found->path, manager->config().store_dir));
}

}  // namespace

// Fields are read in the order prompt, runId, references, and the first bad one is reported. The
// form of the run id is not judged here; image_folder does that once the job runs. Other keys are
// passed over.
std::expected<codex_cli::GenerateRequest, std::string> read_generate_request(const Json& value) {
    constexpr std::string_view expected = "struct GenerateRequest";
    if (!value.is_object()) return refuse("invalid type", expected);
    codex_cli::GenerateRequest request;
    auto prompt = text_field(value, "prompt", expected);
    if (!prompt) return Refusal(prompt.error());
    request.prompt = std::move(*prompt);
    auto run_id = text_field(value, "runId", expected);
    if (!run_id) return Refusal(run_id.error());
    request.run_id = std::move(*run_id);
    // Without the field the list stays unset, while an empty array gives a list that is set but
    // empty.
    if (const Json* references = present(value, "references")) {
        if (!references->is_array()) return refuse("invalid type at `references`", "a sequence");
        std::vector<std::string> names;
        for (const Json& name : *references) {
            if (!name.is_string()) return refuse("invalid type in `references`", "a string");
            names.push_back(name.get<std::string>());
        }
        request.references = std::move(names);
    }
    return request;
}

std::expected<Job, std::string> read_job(const Json& value) {
    if (!value.is_object()) return refuse("invalid type", "internally tagged enum Job");
    const Json* task = present(value, "task");
    if (!task) return refuse("missing field `task`", "internally tagged enum Job");
    if (!task->is_string()) return refuse("invalid type at `task`", "variant identifier");
    const auto& name = task->get_ref<const std::string&>();

    // Stop is handled first because it has no ai, which the other tasks must name.
    if (name == "stop") {
        auto run_id = text_field(value, "runId", "struct variant Job::Stop");
        if (!run_id) return Refusal(run_id.error());
        return Stop{std::move(*run_id)};
    }
    // Each task name is paired with the text that a refusal gives as the expected form.
    const std::array<std::pair<std::string_view, std::string_view>, 5> variants = {{
        {"text", "struct variant Job::Text"},
        {"image", "struct variant Job::Image"},
        {"status", "struct variant Job::Status"},
        {"models", "struct variant Job::Models"},
        {"usage", "struct variant Job::Usage"},
    }};
    const auto variant = std::ranges::find(variants, name, &std::pair<std::string_view, std::string_view>::first);
    if (variant == variants.end()) {
        return refuse("unknown variant `" + name + "`", "one of `text`, `image`, `status`, `models`, `usage`, `stop`");
    }
    // Read before the request, so a text job that lacks both is refused for its ai.
    auto ai = text_field(value, "ai", variant->second);
    if (!ai) return Refusal(ai.error());
    if (name == "status") return Status{std::move(*ai)};
    if (name == "models") return Models{std::move(*ai)};
    if (name == "usage") return Usage{std::move(*ai)};

    const Json* request = present(value, "request");
    if (!request) return refuse("missing field `request`", variant->second);
    if (name == "text") {
        auto chat = read_chat_request(*request);
        if (!chat) return Refusal(chat.error());
        return Text{std::move(*ai), std::move(*chat)};
    }
    // Only image is left at this point: status, models and usage returned before the request was
    // read, and text just above.
    auto generate = read_generate_request(*request);
    if (!generate) return Refusal(generate.error());
    return Image{std::move(*ai), std::move(*generate)};
}

std::string_view task_name(const Job& job) {
    constexpr std::array<std::string_view, 6> names = {"text", "image", "status", "models", "usage", "stop"};
    // The index of the held alternative picks the name, so this array must keep the order in which
    // Job lists its alternatives. The result is also what check looks up among the registry's
    // tasks, so the spelling matters.
    return names[job.index()];
}

std::expected<void, AiError> check(const Job& job) {
    if (std::holds_alternative<Stop>(job)) return {};
    const std::string& ai = std::visit(
        [](const auto& variant) -> const std::string& {
            // Stop has already returned, but visit must compile for each alternative and this one
            // has no ai, so its run id merely supplies a string. The explicit return type yields a
            // reference into job instead of a copy.
            if constexpr (std::is_same_v<std::decay_t<decltype(variant)>, Stop>) {
                return variant.run_id;
            } else {
                return variant.ai;
            }
        },
        job);
    const auto& ais = registry().ais;
    const auto entry = ais.find(ai);
    // An unknown ai is reported before its task is considered.
    if (entry == ais.end()) return std::unexpected(AiError::ai_unknown(ai));
    const std::string task(task_name(job));
    if (std::ranges::find(entry->second.tasks, task) == entry->second.tasks.end()) {
        return std::unexpected(AiError::task_unsupported(ai, task));
    }
    return {};
}

// The coroutine holds job by value, so the pointers taken into it below stay good across each
// co_await; runtime and runs are references and must outlive the returned awaitable. The registry
// is not consulted here: each branch tests the ai itself, so one that the registry lists but no
// branch handles ends as ai_unknown.
asio::awaitable<std::expected<Json, AiError>> dispatch(runtime::Runtime& runtime, Job job, const AiRuns& runs,
                                                       Place place, EventSink sink, Limits limits) {
    if (auto* stop = std::get_if<Stop>(&job)) {
        // Stopping has no result of its own, so the answer is null.
        runs.cancel(stop->run_id);
        co_return Json(nullptr);
    }
    if (auto* text = std::get_if<Text>(&job)) {
        if (text->ai == "claude") {
            co_return passed_on(co_await claude_cli::chat(std::move(text->request), place.dir, runs, std::move(sink),
                                                          limits.claude_chat));
        }
        if (text->ai == "chatgpt") {
            co_return passed_on(
                co_await codex_chat::chat(runtime, std::move(text->request), place.dir, runs, std::move(sink)));
        }
        co_return std::unexpected(AiError::ai_unknown(text->ai));
    }
    if (auto* picture = std::get_if<Image>(&job)) {
        if (picture->ai != "chatgpt") co_return std::unexpected(AiError::ai_unknown(picture->ai));
        co_return co_await image(runtime, std::move(picture->request), runs, std::move(place), std::move(sink));
    }
    if (auto* status = std::get_if<Status>(&job)) {
        if (status->ai == "claude") {
            auto query = [limit = limits.claude_status] { return claude_cli::status(limit); };
            co_return co_await on_pool(runtime, std::move(query));
        }
        if (status->ai == "chatgpt") {
            // This status call blocks for up to 20 seconds on each of its two queries, so it has
            // to go to the pool. The lambda leaves the limit at its default.
            auto query = [] { return std::expected<codex_cli::IllustrationStatus, AiError>(codex_cli::status()); };
            co_return co_await on_pool(runtime, std::move(query));
        }
        co_return std::unexpected(AiError::ai_unknown(status->ai));
    }
    if (auto* listing = std::get_if<Models>(&job)) {
        if (listing->ai != "chatgpt") co_return std::unexpected(AiError::ai_unknown(listing->ai));
        co_return co_await models(runtime);
    }
    // With the others ruled out this must be Usage; a new alternative without a branch of its own
    // would throw std::bad_variant_access here.
    auto& usage = std::get<Usage>(job);
    if (usage.ai != "chatgpt") co_return std::unexpected(AiError::ai_unknown(usage.ai));
    co_return passed_on(co_await codex_cli::read_limits(runtime, place.dir));
}

// Composes the path without creating it: run id a-1 gives codex/a-1. followed by 16 random digits
// under base, so two runs with the same id normally get separate folders.
std::expected<fs::path, AiError> image_folder(const fs::path& base, std::string_view run_id) {
    if (!run_id_is_valid(run_id)) return std::unexpected(AiError::of(AiCode::run_id_invalid));
    // A dot never appears in a run id, so no other run's folder can carry this name.
    return base / "codex" / (std::string(run_id) + "." + random_part());
}

std::expected<Json, AiError> to_value(const std::optional<codex_cli::CodexLimits>& limits) {
    // Having no limits to report is a success and becomes null.
    if (!limits) return Json(nullptr);
    return written(Json(*limits));
}

std::expected<Json, AiError> to_value(const std::vector<CodexModel>& models) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json list = Json::array();
    for (const auto& model : models) {
        list.push_back(Json{{"slug", model.slug}, {"name", model.name}, {"efforts", model.efforts}});
    }
    return written(std::move(list));
}

// This and the next two rely on the to_json of the result's type; each goes through written, so
// text that is not UTF-8 fails here.
std::expected<Json, AiError> to_value(const claude_cli::AiStatus& status) { return written(Json(status)); }
std::expected<Json, AiError> to_value(const codex_cli::GenerateResult& result) { return written(Json(result)); }
std::expected<Json, AiError> to_value(const codex_cli::IllustrationStatus& status) { return written(Json(status)); }
std::expected<Json, AiError> to_value(const ChatResult& result) { return written(chat_result_json(result)); }

}  // namespace quill::tollan::run::job
