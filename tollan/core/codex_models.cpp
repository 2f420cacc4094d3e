/*
 * Reads the Codex command line's own model catalogue and answers questions about it: which model
 * to run, at which effort, with which arguments. `list` runs the child process as blocking work
 * and passes its output to `parse_models`, which returns the models with the preferred one first.
 * The choice functions take that vector as an argument, so nothing is remembered between calls. An
 * empty vector means the catalogue is unknown, and a request then passes through unchanged.
 * Sorting and fitting efforts both rest on one table, read through `effort_rank`.
 */
#include "codex_models.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "launch.h"
#include "platform/runtime/process.h"
#include "platform/text/outside_json.h"
#include "text.h"

namespace quill::tollan {

using Json = nlohmann::json;

namespace {

// The index is the rank, so "low" is 1 and "xhigh" is 4. Keep the array size equal to the number
// of names: a spare slot would hold an empty name, and an empty effort would then get a rank.
constexpr std::array<std::string_view, 7> effort_order{"minimal", "low", "medium", "high", "xhigh", "max", "ultra"};
constexpr int unranked = std::numeric_limits<int>::max();

// Missing, fractional or out-of-range priorities sort after every real one.
std::int64_t priority_of(const Json& model) {
    constexpr auto last = std::numeric_limits<std::int64_t>::max();
    auto found = model.find("priority");
    if (found == model.end()) return last;
    // An unsigned number also counts as an integer, so it is asked first: read as signed, a value above
    // the signed range would turn negative and sort first.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(last) ? last : static_cast<std::int64_t>(value);
    }
    // A negative priority is kept and sorts ahead of 0; a float such as 2.0 or a text falls
    // through to the last place.
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return last;
}

// An empty result covers both absent and malformed levels, and `fit_effort` reads it as nothing
// known about the model.
std::vector<std::string> efforts_of(const Json& model) {
    std::vector<std::string> efforts;
    auto levels = model.find("supported_reasoning_levels");
    if (levels == model.end() || !levels->is_array()) return efforts;
    for (const auto& level : *levels) {
        if (!level.is_object()) continue;
        auto effort = level.find("effort");
        if (effort != level.end() && effort->is_string()) efforts.push_back(effort->get<std::string>());
    }
    // Stable, so names without a rank keep their catalogue order behind the ranked ones: high,
    // other, low becomes low, high, other.
    std::stable_sort(efforts.begin(), efforts.end(), [](const std::string& a, const std::string& b) {
        return effort_rank(a).value_or(unranked) < effort_rank(b).value_or(unranked);
    });
    return efforts;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const CodexModel& model) {
    json = nlohmann::ordered_json{{"slug", model.slug}, {"name", model.name}, {"efforts", model.efforts}};
}

asio::awaitable<std::vector<CodexModel>> list(runtime::Runtime& runtime, const std::filesystem::path& codex,
                                              const std::filesystem::path& folder, std::chrono::milliseconds limit) {
    runtime::Command command = async_command(Tool::codex, codex);
    command.args.insert(command.args.end(), {"debug", "models"});
    command.working_dir = folder;
    auto query = [command, limit] { return runtime::run_to_end(command, {}, limit); };
    std::expected<runtime::Finished, std::string> finished = std::unexpected(std::string());
    try {
        finished = co_await runtime.run_blocking(std::move(query));
    } catch (const std::exception&) {
        co_return std::vector<CodexModel>{};
    }
    // Output of a run that was cut off or failed is dropped even if some arrived, since it may be
    // incomplete.
    if (!finished || finished->timed_out || finished->exit_code != 0) co_return std::vector<CodexModel>{};
    co_return parse_models(lossy_utf8(finished->out));
}

std::optional<int> effort_rank(std::string_view effort) {
    for (std::size_t rank = 0; rank < effort_order.size(); ++rank) {
        if (effort_order[rank] == effort) return static_cast<int>(rank);
    }
    return std::nullopt;
}

std::vector<CodexModel> parse_models(std::string_view text) {
    Json catalogue = text::outside_json_or_discarded(text);
    if (catalogue.is_discarded() || !catalogue.is_object()) return {};
    auto listed = catalogue.find("models");
    if (listed == catalogue.end() || !listed->is_array()) return {};

    std::vector<std::pair<std::int64_t, CodexModel>> ranked;
    for (const auto& model : *listed) {
        if (!model.is_object()) continue;
        auto visibility = model.find("visibility");
        if (visibility == model.end() || *visibility != "list") continue;
        auto slug = model.find("slug");
        if (slug == model.end() || !slug->is_string()) continue;
        auto display = model.find("display_name");
        CodexModel entry{
            .slug = slug->get<std::string>(),
            .name =
                display != model.end() && display->is_string() ? display->get<std::string>() : slug->get<std::string>(),
            .efforts = efforts_of(model),
        };
        ranked.emplace_back(priority_of(model), std::move(entry));
    }
    // Compares the priority alone and keeps catalogue order for equals: priorities 5, none, 1 come
    // out as 1, 5, none.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<CodexModel> models;
    models.reserve(ranked.size());
    for (auto& [priority, model] : ranked) models.push_back(std::move(model));
    return models;
}

// An empty request counts as no request. With a catalogue, a request it does not list is replaced
// by the first model; without one the request is returned as it stands, and none comes back only
// when nothing was asked either.
std::optional<std::string> pick_model(std::optional<std::string_view> requested,
                                      const std::vector<CodexModel>& models) {
    const bool asked = requested && !requested->empty();
    if (models.empty()) return asked ? std::optional<std::string>(std::string(*requested)) : std::nullopt;
    if (asked) {
        for (const auto& model : models) {
            if (model.slug == *requested) return model.slug;
        }
    }
    return models.front().slug;
}

// Tries in turn the request itself, the nearest ranked effort below it, an unranked one, then the
// lowest. With low, medium and xhigh supported, a request for high gives medium; with low and high
// supported, minimal gives low.
std::string fit_effort(std::string_view requested, std::optional<std::string_view> model,
                       const std::vector<CodexModel>& models) {
    const std::vector<std::string>* supported = nullptr;
    if (model) {
        auto found = std::find_if(models.begin(), models.end(), [&](const CodexModel& m) { return m.slug == *model; });
        if (found != models.end()) supported = &found->efforts;
    }
    const auto wanted = effort_rank(requested);
    if (!wanted || !supported || supported->empty()) return std::string(requested);
    if (std::find(supported->begin(), supported->end(), requested) != supported->end()) return std::string(requested);

    // The strongest supported effort below the request; a later one wins a tie.
    const std::string* below = nullptr;
    int below_rank = -1;
    for (const auto& effort : *supported) {
        auto rank = effort_rank(effort);
        if (rank && *rank < *wanted && *rank >= below_rank) {
            below = &effort;
            below_rank = *rank;
        }
    }
    if (below) return *below;

    // Nothing below: the lowest supported effort, where an unranked one counts lowest.
    for (const auto& effort : *supported) {
        // At this point each ranked entry lies above the request, since an equal or lower one has
        // already been returned.
        if (!effort_rank(effort)) return effort;
    }
    const std::string* lowest = nullptr;
    int lowest_rank = std::numeric_limits<int>::max();
    for (const auto& effort : *supported) {
        if (auto rank = effort_rank(effort); rank && *rank < lowest_rank) {
            lowest = &effort;
            lowest_rank = *rank;
        }
    }
    return lowest ? *lowest : std::string(requested);
}

std::vector<std::string> model_args(std::optional<std::string_view> model) {
    // Passing no arguments leaves the choice of model to Codex itself.
    if (!model || model->empty()) return {};
    return {"-m", std::string(*model)};
}

std::optional<std::string> refused_model(std::string_view failure, std::optional<std::string_view> requested) {
    if (failure.find("model is not supported") == std::string_view::npos) return std::nullopt;
    // From "The 'abc' model is not supported" this cuts out abc. An empty name between the quotes,
    // or a message without this opening, falls back to the requested model.
    constexpr std::string_view opening = "The '";
    if (auto at = failure.find(opening); at != std::string_view::npos) {
        std::string_view rest = failure.substr(at + opening.size());
        std::string_view name = rest.substr(0, rest.find('\''));
        if (!name.empty()) return std::string(name);
    }
    if (requested && !requested->empty()) return std::string(*requested);
    return std::nullopt;
}

// Goes through the ordered overload so that the field names are written in one place.
void to_json(nlohmann::json& json, const CodexModel& model) { json = nlohmann::ordered_json(model); }

}  // namespace quill::tollan
