/*
 * Asks the installed Codex tool about itself in short child runs and turns the answers into one
 * status value. The status call looks the tool up, then queries its version and its sign-in, each
 * with the full time limit, and hands the printed text to two parsers that start nothing
 * themselves. A missing tool, a silent one or a signed-out user is a normal result with a problem
 * in it; an error comes back just when the tool manager cannot be had.
 */
#include "codex_status.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/runtime/process.h"
#include "tollan/core/launch.h"
#include "tollan/core/text.h"
#include "tollan/run/cells.h"

namespace quill::tollan::run::codex_cli {

using nlohmann::json;
namespace stdfs = std::filesystem;

namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// One query of the tool, killed with its tree past `limit`; none when it did not answer.
std::optional<runtime::Finished> ask(const stdfs::path& codex, std::vector<std::string> args,
                                     std::chrono::milliseconds limit) {
    runtime::Command command = blocking_command(Tool::codex, codex);
    command.args = std::move(args);
    // In the data root, which holds the tool store, never where the application started.
    if (auto manager = cell::get()) command.working_dir = manager->config().store_dir;
    auto finished = runtime::run_to_end(command, {}, limit);
    // A run that could not be carried out and one that ran out of time look alike to the callers.
    // The exit code is not examined, so a finished run is judged by its text.
    if (!finished || finished->timed_out) return std::nullopt;
    return std::move(*finished);
}

}  // namespace

void to_json(json& out, const IllustrationStatus& status) {
    out = json{{"account", nullptr},
               {"available", status.available},
               {"imageCapable", status.image_capable},
               {"loggedIn", status.logged_in},
               {"problem", status.problem ? json(*status.problem) : json(nullptr)},
               {"provider", "codex-cli"},
               {"version", status.version ? json(*status.version) : json(nullptr)}};
}

std::expected<std::optional<stdfs::path>, AiError> find_codex_path() {
    auto manager = cell::get();
    if (!manager) return std::unexpected(manager.error());
    auto found = manager->find(Tool::codex);
    if (!found) return std::optional<stdfs::path>{};
    return found->path;
}

bool signed_in_with_chatgpt(const stdfs::path& codex, std::chrono::milliseconds limit) {
    const auto login = ask(codex, {"login", "status"}, limit);
    // Both output streams are searched. The newline keeps an unterminated last line of the first
    // from running into the second, which would hide a line that has to start with the sought
    // words.
    return login && logged_in_with_chatgpt(lossy_utf8(login->out) + "\n" + lossy_utf8(login->err));
}

std::expected<IllustrationStatus, AiError> status(std::chrono::milliseconds limit) {
    auto found = find_codex_path();
    if (!found) return std::unexpected(found.error());
    const auto codex = *found;
    if (!codex) return IllustrationStatus{false, false, std::nullopt, false, AiError::of(AiCode::codex_cli_missing)};

    IllustrationStatus state;
    state.available = true;
    if (auto version = ask(*codex, {"--version"}, limit)) state.version = std::string(trim(lossy_utf8(version->out)));
    state.image_capable = state.version && parse_version(*state.version).has_value();
    state.logged_in = signed_in_with_chatgpt(*codex, limit);
    // Sign-in is judged first: a tool that is both signed out and of unreadable version reports
    // codex_logged_out, since a status holds one problem.
    if (!state.logged_in) {
        state.problem = AiError::of(AiCode::codex_logged_out);
    } else if (!state.image_capable) {
        state.problem = AiError::of(AiCode::codex_version_unreadable);
    }
    return state;
}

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
        // npos is the largest size_t, so the minimum is the nearer separator, or npos when neither
        // is left. From v1.12.3-beta.4 the parts are 1, 12 and 3 and the tail is ignored, while
        // 1.2 fails for want of a second separator.
        const std::size_t end = std::min(word.find('.'), word.find('-'));
        std::string_view part = word.substr(0, end);
        if (!part.empty() && part.front() == '+') part.remove_prefix(1);
        if (part.empty()) return std::nullopt;
        auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        // The whole part must be digits that fit 32 bits: 3rc1 stops early and 4294967296
        // overflows, and both give no version.
        if (error != std::errc{} || stop != part.data() + part.size()) return std::nullopt;
        if (i < 2) {
            if (end == std::string_view::npos) return std::nullopt;
            word.remove_prefix(end + 1);
        }
    }
    return std::tuple{parts[0], parts[1], parts[2]};
}

bool logged_in_with_chatgpt(std::string_view text) {
    for (const auto line : split_lines(text)) {
        const auto trimmed = trim(line);
        // The prefix test turns away "Not logged in"; the second test turns away a sign-in of
        // another kind, such as one by API key.
        if (trimmed.starts_with("Logged in") && contains(trimmed, "ChatGPT")) return true;
    }
    return false;
}

}  // namespace quill::tollan::run::codex_cli
