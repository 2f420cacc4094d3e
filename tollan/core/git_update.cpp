/*
 * Runs the git program to learn how far a checkout is behind its upstream, and to fast-forward it.
 * Each command goes through `git`, which gives back either trimmed output or one error text.
 * `check_in` asks for the branch, the upstream, a fetch and the counts in that order, because each
 * step needs the one before, and stops with a reason at the first that fails; only a checkout that
 * is behind is examined further. `apply` makes its own check before it pulls, so it does not rely
 * on a status the caller got earlier, and checks again afterwards.
 */
#include "git_update.h"

#include <unistd.h>

#include <algorithm>

#include "platform/runtime/process.h"
#include "text.h"

// Declared outside the namespace on purpose: inside it, the name would mean a different variable
// from the C library's environment table.
extern char** environ;

namespace quill::tollan {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Limits the listed subjects only; `behind` still carries the full count.
constexpr std::size_t most_commits = 20;

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    for (auto line : split_lines(text)) {
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

std::uint64_t now_seconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // A clock set before 1970 gives 0, where the bare cast would wrap to a huge number.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::vector<std::string> git_environment() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // Inherited values are left out before the fixed ones are added, because with two entries
        // of one name it is not certain which a program reads. A user's own GIT_SSH_COMMAND is
        // therefore replaced for these runs.
        if (text.starts_with("GIT_TERMINAL_PROMPT=") || text.starts_with("GIT_SSH_COMMAND=")) continue;
        environment.emplace_back(text);
    }
    environment.emplace_back("GIT_TERMINAL_PROMPT=0");
    environment.emplace_back("GIT_SSH_COMMAND=ssh -o BatchMode=yes");
    return environment;
}

GitUpdateStatus fresh_status() {
    GitUpdateStatus status;
    status.last_checked = now_seconds();
    return status;
}

}  // namespace

std::string_view git_reason_name(GitReason reason) {
    switch (reason) {
        case GitReason::not_a_checkout: return "not_a_checkout";
        case GitReason::detached: return "detached";
        case GitReason::no_upstream: return "no_upstream";
        case GitReason::fetch_failed: return "fetch_failed";
        case GitReason::count_failed: return "count_failed";
        case GitReason::git_missing: break;
    }
    return "git_missing";
}

void to_json(nlohmann::ordered_json& json, const GitUpdateStatus& status) {
    using Ordered = nlohmann::ordered_json;
    json = Ordered::object();
    json["supported"] = status.supported;
    // `reason` and `detail` are left out when unset, while `branch` and `upstream` are written as
    // null.
    if (status.reason) json["reason"] = git_reason_name(*status.reason);
    if (status.detail) json["detail"] = *status.detail;
    json["branch"] = status.branch ? Ordered(*status.branch) : Ordered(nullptr);
    json["upstream"] = status.upstream ? Ordered(*status.upstream) : Ordered(nullptr);
    json["behind"] = status.behind;
    json["ahead"] = status.ahead;
    json["commits"] = status.commits;
    json["blockedBy"] = status.blocked_by;
    json["needsInstall"] = status.needs_install;
    json["lastChecked"] = status.last_checked;
}

std::expected<std::string, std::string> git(const fs::path& folder, const std::vector<std::string>& arguments,
                                            std::chrono::milliseconds limit) {
    // Without quotePath=false git would print non-ASCII names as octal escapes, and they would not
    // match `install_files` as plain text.
    std::vector<std::string> full{"-C", folder.string(), "-c", "core.quotePath=false"};
    full.insert(full.end(), arguments.begin(), arguments.end());
    // In a process group of its own: at the limit the whole tree goes, so an ssh or a
    // credential helper that git started is not left behind.
    const runtime::Command command{.program = "git",
                                   .args = std::move(full),
                                   .environment = git_environment(),
                                   .working_dir = std::nullopt,
                                   .own_group = true};
    auto finished = runtime::run_to_end(command, {}, limit);
    if (!finished) {
        std::string_view reason = finished.error();
        // Keeps git from being named twice: "failed to start git: not found" becomes "git: not
        // found". `check_in` recognises this case by the "git: " prefix, so the two must change
        // together.
        if (constexpr std::string_view start = "failed to start git: "; reason.starts_with(start)) {
            reason.remove_prefix(start.size());
        }
        return std::unexpected("git: " + std::string(reason));
    }
    if (finished->timed_out) {
        // Has no colon right after "git", so a timeout is not taken for a missing git. The limit
        // is cut to whole seconds: 1,500 ms reads as 1.
        return std::unexpected("git " + (arguments.empty() ? std::string() : arguments.front()) + " timed out after " +
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                               " seconds");
    }
    if (finished->exit_code != 0) {
        const auto lines = lines_of(trim(finished->err));
        if (lines.empty()) return std::unexpected(std::string("git failed"));
        return std::unexpected(lossy_utf8(trim(lines.back())));
    }
    // Only the end is trimmed. The first line of `status --porcelain` may begin with a space, as
    // in " M a.txt", and `blocked_files` counts columns from there.
    return std::string(trim_end(finished->out));
}

// Climbs from the folder to the nearest ancestor holding `.git`, which may be a folder or, in a
// linked worktree, a file. A place that cannot be examined counts as having none. The climb ends
// where the parent is the path itself, as at "/", or where a relative path runs out: "a/b" tries
// "a/b" and then "a".
std::optional<fs::path> find_checkout(const fs::path& folder) {
    fs::path at = folder;
    while (true) {
        std::error_code error;
        if (fs::exists(at / ".git", error)) return at;
        if (!at.has_parent_path() || at.parent_path() == at) return std::nullopt;
        at = at.parent_path();
    }
}

std::optional<fs::path> GitUpdate::root() const {
    if (checkout_dir) return find_checkout(*checkout_dir);
    std::error_code error;
    const auto here = fs::current_path(error);
    if (error) return std::nullopt;
    return find_checkout(here);
}

GitUpdateStatus GitUpdate::check() const {
    auto checkout = root();
    if (!checkout) {
        auto status = fresh_status();
        status.reason = GitReason::not_a_checkout;
        return status;
    }
    return check_in(*checkout);
}

GitUpdateStatus GitUpdate::check_in(const fs::path& checkout) const {
    auto status = fresh_status();
    auto run = [&](std::vector<std::string> arguments) { return git(checkout, arguments, time_limit); };

    auto branch = run({"rev-parse", "--abbrev-ref", "HEAD"});
    if (!branch) {
        status.reason = branch.error().starts_with("git: ") ? GitReason::git_missing : GitReason::not_a_checkout;
        status.detail = branch.error();
        return status;
    }
    // rev-parse prints the word HEAD in place of a branch name when no branch is checked out.
    if (*branch == "HEAD") {
        status.reason = GitReason::detached;
        return status;
    }
    status.branch = *branch;

    auto upstream = run({"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"});
    if (!upstream) {
        status.reason = GitReason::no_upstream;
        return status;
    }
    status.upstream = *upstream;
    // Set before the fetch, so a failed fetch or count still reports a supported checkout together
    // with a reason. That is why `apply` tests both fields.
    status.supported = true;
    const std::string remote = upstream->substr(0, upstream->find('/'));

    // Must come before the counts: `@{u}` names the local copy of the remote branch, which stays
    // where it was until a fetch moves it.
    if (auto fetched = run({"fetch", "--quiet", remote}); !fetched) {
        status.reason = GitReason::fetch_failed;
        status.detail = fetched.error();
        return status;
    }

    // With three dots the left number counts commits only in HEAD and the right one those only in
    // the upstream, so "2 5" means 2 ahead and 5 behind.
    auto counts = run({"rev-list", "--left-right", "--count", "HEAD...@{u}"});
    auto ahead_behind = counts ? parse_ahead_behind(*counts) : std::nullopt;
    if (!ahead_behind) {
        status.reason = GitReason::count_failed;
        return status;
    }
    std::tie(status.ahead, status.behind) = *ahead_behind;
    if (status.behind == 0) return status;

    if (auto log = run({"log", "--format=%h %s", "-n", std::to_string(most_commits), "HEAD..@{u}"})) {
        status.commits = lines_of(*log);
    }
    std::vector<std::string> changed;
    // For diff, three dots compare the upstream with the common ancestor, so files changed only by
    // local commits do not appear.
    if (auto diff = run({"diff", "--name-only", "HEAD...@{u}"})) changed = lines_of(*diff);
    for (const auto& file : changed) {
        if (std::find(install_files.begin(), install_files.end(), file) != install_files.end()) {
            status.needs_install = true;
            break;
        }
    }
    auto porcelain = run({"status", "--porcelain"});
    status.blocked_by = blocked_files(porcelain ? std::string_view(*porcelain) : std::string_view(), changed);
    return status;
}

std::expected<GitUpdateStatus, Error> GitUpdate::apply() const {
    auto checkout = root();
    if (!checkout) return std::unexpected(Error{ErrorCode::update_unavailable, std::nullopt, "not_a_checkout"});
    auto status = check_in(*checkout);
    if (!status.supported || status.reason) {
        std::string detail = status.detail   ? *status.detail
                             : status.reason ? std::string(git_reason_name(*status.reason))
                                             : std::string();
        return std::unexpected(Error{ErrorCode::update_unavailable, std::nullopt, std::move(detail)});
    }
    // Asked before `ahead`, so a checkout with local commits but nothing to fetch counts as up to
    // date rather than blocked.
    if (status.behind == 0) return status;
    // Commits on both sides mean the branches have diverged, and a fast-forward is then
    // impossible.
    if (status.ahead > 0) {
        return std::unexpected(
            Error{ErrorCode::update_blocked, std::nullopt, std::to_string(status.ahead) + " local commits"});
    }
    if (!status.blocked_by.empty()) {
        std::string files;
        for (const auto& file : status.blocked_by) files += (files.empty() ? "" : ", ") + file;
        return std::unexpected(Error{ErrorCode::update_blocked, std::nullopt, std::move(files)});
    }
    if (auto pulled = git(*checkout, {"pull", "--ff-only", "--quiet"}, time_limit); !pulled) {
        return std::unexpected(Error{ErrorCode::update_blocked, std::nullopt, pulled.error()});
    }
    // Describes the checkout after the pull, not what the pull brought in.
    return check_in(*checkout);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_ahead_behind(std::string_view text) {
    auto number = [](std::string_view piece) -> std::optional<std::uint32_t> {
        if (piece.starts_with('+')) piece.remove_prefix(1);
        // Ten digits are enough for 4294967295, the largest 32-bit value, and keep the 64-bit sum
        // from overflowing; a ten-digit number above it, such as 4294967296, is refused by the
        // range test below.
        if (piece.empty() || piece.size() > 10) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (value > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    };
    std::vector<std::string_view> pieces;
    constexpr std::string_view space = " \t\r\n\f\v";
    std::size_t at = text.find_first_not_of(space);
    while (at != std::string_view::npos && pieces.size() < 2) {
        const std::size_t end = text.find_first_of(space, at);
        pieces.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? end : text.find_first_not_of(space, end);
    }
    if (pieces.size() < 2) return std::nullopt;
    auto ahead = number(pieces[0]);
    auto behind = number(pieces[1]);
    if (!ahead || !behind) return std::nullopt;
    return std::pair{*ahead, *behind};
}

// Names the locally changed paths that the incoming commits also touch, each once and in status
// order. Local changes to other files do not block.
std::vector<std::string> blocked_files(std::string_view status, const std::vector<std::string>& changed) {
    std::vector<std::string> blocking;
    auto add = [&](std::string piece) {
        if (std::find(blocking.begin(), blocking.end(), piece) == blocking.end()) blocking.push_back(std::move(piece));
    };
    for (const auto& line : lines_of(status)) {
        if (line.size() <= 3) continue;
        const bool untracked = line.starts_with("??");
        // Two status letters and a space come before the path, so " M src/a.cpp" leaves
        // "src/a.cpp".
        std::string_view paths = std::string_view(line).substr(3);
        std::vector<std::string_view> pieces;
        // A rename is printed as "old -> new", and either name may collide with an incoming file,
        // so both are tested.
        for (std::size_t at = 0;;) {
            const std::size_t arrow = paths.find(" -> ", at);
            pieces.push_back(paths.substr(at, arrow == std::string_view::npos ? std::string_view::npos : arrow - at));
            if (arrow == std::string_view::npos) break;
            at = arrow + 4;
        }
        for (std::string_view piece : pieces) {
            piece = trim(piece);
            while (piece.starts_with('"')) piece.remove_prefix(1);
            while (piece.ends_with('"')) piece.remove_suffix(1);
            const bool blocks = std::any_of(changed.begin(), changed.end(), [&](const std::string& file) {
                return file == piece || (untracked && piece.ends_with('/') && file.starts_with(piece));
            });
            if (blocks) add(std::string(piece));
        }
    }
    return blocking;
}

void to_json(nlohmann::json& json, const GitUpdateStatus& status) { json = nlohmann::ordered_json(status); }

}  // namespace quill::tollan
