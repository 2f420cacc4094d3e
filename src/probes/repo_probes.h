#pragma once
// Yes-or-no questions about the repository in the data root, answered by git and the
// GitHub command-line tool gh. Anything that goes wrong (no tool, not a repository, no
// upstream, not signed in, no network, no answer in time) answers false.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "subprocess.h"

namespace quill::probes {

// `git status --porcelain` lists anything, untracked files included.
bool git_has_uncommitted_changes(std::chrono::milliseconds limit = probe_limit);

// `git rev-list --count HEAD..@{u}` counts at least one commit: the upstream's commits
// that HEAD does not contain, that is commits to pull.
bool git_has_unpushed_commits(std::chrono::milliseconds limit = probe_limit);

// gh finds an issue, or a pull request, in any state whose search matches `task_id`. An
// empty id answers false without asking; any other id is passed as one argument, as is.
bool gh_find_issue_for_task(const std::string& task_id, std::chrono::milliseconds limit = probe_limit);
bool gh_find_pr_for_task(const std::string& task_id, std::chrono::milliseconds limit = probe_limit);

// An optional `+` and decimal digits that fit in 64 bits; anything else counts 0.
std::uint64_t parse_count(std::string_view text);

}  // namespace quill::probes
