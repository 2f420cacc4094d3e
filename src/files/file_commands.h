#pragma once
// The page's file commands. Every path is relative to the data root and confined to
// `.quill/` (see path_rule.h); errors name the path as the page sent it.

#include <expected>
#include <string>
#include <vector>

namespace quill::files {

// True when something exists at the path (links followed); only the path rule fails it.
std::expected<bool, std::string> fs_exists(const std::string& path);

// The entry names of a folder in the system's order; a missing folder lists as empty.
std::expected<std::vector<std::string>, std::string> fs_list_dir(const std::string& path);

// The whole file, which must be valid UTF-8.
std::expected<std::string, std::string> fs_read_text(const std::string& path);

// Replaces the whole file atomically, creating missing folders; `executable` sets 0755.
std::expected<void, std::string> fs_write_text(const std::string& path, const std::string& content, bool executable);

// Appends in one write, first finishing a last line that lost its line feed.
std::expected<void, std::string> fs_append_text(const std::string& path, const std::string& content);

}  // namespace quill::files
