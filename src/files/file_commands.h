#pragma once
// The page's file commands. Every path is relative to the data root and confined to
// `.quill/` (see path_rule.h); errors name the path as the page sent it.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace quill::files {

// The largest file the commands read and the longest text they write or append: far above
// any day file of the study record, far below what would hold the machine.
inline constexpr std::size_t max_file_bytes = 32 * 1024 * 1024;
// The most that one read of several files answers.
inline constexpr std::size_t max_joined_bytes = 256 * 1024 * 1024;

// True when something exists at the path (links followed); only the path rule fails it.
std::expected<bool, std::string> fs_exists(const std::string& path);

// The entry names of a folder in the system's order; a missing folder lists as empty.
std::expected<std::vector<std::string>, std::string> fs_list_dir(const std::string& path);

// The whole file, which must be valid UTF-8.
std::expected<std::string, std::string> fs_read_text(const std::string& path);

// Several whole files in one call, in the order asked, each read exactly as fs_read_text
// reads it, answered as one text with U+001E between files: the study record is many small
// day files, every call is a round trip through the web engine, and one large text reaches
// the page without being escaped. The first file that fails fails the call with its own
// error. That control character has no place in a JSON line; a file that holds it anyway
// shows as more texts than asked for.
std::expected<std::string, std::string> fs_read_texts(const std::vector<std::string>& paths);

// The whole file, with every byte that is not part of valid UTF-8 turned into U+FFFD:
// for the study record, where one damaged line must not hide all the others. A file
// that cannot be read at all still fails.
std::expected<std::string, std::string> fs_read_text_lenient(const std::string& path);

// Copies the file's bytes exactly to `target`, replacing it atomically: keeps a file
// aside that cannot be read as text.
std::expected<void, std::string> fs_copy_file(const std::string& path, const std::string& target);

// Replaces the whole file atomically, creating missing folders; `executable` sets 0755.
std::expected<void, std::string> fs_write_text(const std::string& path, const std::string& content, bool executable);

// Appends in one write, first finishing a last line that lost its line feed.
std::expected<void, std::string> fs_append_text(const std::string& path, const std::string& content);

}  // namespace quill::files
