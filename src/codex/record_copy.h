#pragma once
// What ChatGPT sees of the study record. Codex's read-only sandbox still reads the whole
// disk, the tool's own sign-in included, so a turn never gets its shell; when the learner
// lets the tutor look at their record, the newest part of it travels in the prompt.

#include <cstddef>
#include <filesystem>
#include <string>

namespace quill::codex {

// The newest whole lines of the day files (`*.jsonl`) in `folder`, oldest first, at most
// `limit` bytes in all. Lines that are not UTF-8 are left out; so is anything that is not
// a regular file of the folder itself (links are not followed).
std::string record_excerpt(const std::filesystem::path& folder, std::size_t limit);

// The prompt with the record excerpt of `folder` appended under a heading.
std::string with_record_copy(const std::string& prompt, const std::filesystem::path& folder);

}  // namespace quill::codex
