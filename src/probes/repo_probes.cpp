/*
 * Answers yes-or-no questions by running git or gh and looking only at whether the output holds
 * something. Each run goes through answer_of, which folds a failed start, a timeout and a non-zero
 * exit into "no answer", and the callers turn that into false. A false therefore cannot be told
 * apart from a question that could not be asked.
 */
#include "repo_probes.h"

#include <charconv>
#include <optional>
#include <vector>

#include "tollan/core/text.h"

namespace quill::probes {

namespace {

// git must never stop to ask for a user name or password: nobody would answer.
std::expected<RunResult, std::string> run_git(std::vector<std::string> args, std::chrono::milliseconds limit) {
    return run_subprocess("git", args, limit, {"GIT_TERMINAL_PROMPT=0"});
}

// The trimmed output of a run that exited with 0; nothing otherwise.
std::optional<std::string> answer_of(const std::expected<RunResult, std::string>& run) {
    if (!run || run->exit_code != 0) return std::nullopt;
    return std::string(tollan::trim(run->out));
}

bool gh_finds(std::string_view kind, const std::string& task_id, std::chrono::milliseconds limit) {
    // An empty search would not narrow the list, so any issue or pull request at all would count
    // as found.
    if (task_id.empty()) return false;
    const auto answer = answer_of(run_subprocess(
        "gh", {std::string(kind), "list", "--state", "all", "--search", task_id, "--limit", "1", "--json", "number"},
        limit));
    // gh prints a JSON array, and `[]` is the answer when nothing matched, so non-empty output
    // alone is not enough.
    return answer && !answer->empty() && *answer != "[]";
}

}  // namespace

std::uint64_t parse_count(std::string_view text) {
    // from_chars takes no leading `+`, so one is removed here; a second one fails the digit check,
    // and `++5` counts 0.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // Too many digits give an error rather than a wrapped number: 18446744073709551615 is returned
    // as it is, one more counts 0.
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return count;
}

bool git_has_uncommitted_changes(std::chrono::milliseconds limit) {
    const auto answer = answer_of(run_git({"status", "--porcelain"}, limit));
    return answer && !answer->empty();
}

bool git_has_unpushed_commits(std::chrono::milliseconds limit) {
    const auto answer = answer_of(run_git({"rev-list", "--count", "HEAD..@{u}"}, limit));
    return answer && parse_count(*answer) > 0;
}

bool gh_find_issue_for_task(const std::string& task_id, std::chrono::milliseconds limit) {
    return gh_finds("issue", task_id, limit);
}

bool gh_find_pr_for_task(const std::string& task_id, std::chrono::milliseconds limit) {
    return gh_finds("pr", task_id, limit);
}

}  // namespace quill::probes
