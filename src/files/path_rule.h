#pragma once
// The relative path rule: every path that reaches a native file operation from outside
// is relative to the data root, non-empty, not absolute, free of NUL bytes and of `..`
// components, and after following symbolic links it still lies inside the folder it is
// meant for.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quill::files {

// The longest path any command takes, in bytes: the system's own limit for one path.
inline constexpr std::size_t max_path_bytes = 4096;

// For native users (crash log, picture read): anywhere inside the data root.
std::expected<std::filesystem::path, std::string> resolve_within_worktree(std::string_view path);

// For the page's file commands: only inside `.quill/` of the data root. The data root
// also holds the private copies of the AI tools, which the application runs, so the
// page must not be able to write there.
std::expected<std::filesystem::path, std::string> resolve_page_path(std::string_view path);

// Whether the file open as `fd` lies inside `.quill/` of the data root, asked of the
// descriptor: what a path named before it was opened no longer decides.
bool opened_inside_page_folder(int fd);

}  // namespace quill::files
