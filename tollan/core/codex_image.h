#pragma once
// Codex's own files: its home folder, the session logs below `sessions` and the pictures
// its picture tool saves per conversation thread in `generated_images`. A picture run's
// result is recovered from these files rather than from the tool's output stream, so
// every lookup here is tied to one run (its thread id, a marker in its prompt, its start
// moment) and never takes a file that another run wrote. Everything is blocking file
// work; nothing fails: what cannot be read is skipped and the absence of an answer is
// none.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::tollan {

using FileTime = std::filesystem::file_time_type;
using Bytes = std::vector<std::uint8_t>;

// CODEX_HOME when set and not empty, else ".codex" in the home folder.
std::filesystem::path codex_home();

// Appends every session log (extension exactly "jsonl", at any depth) modified no
// earlier than two seconds before `moment`.
void session_files(const std::filesystem::path& folder, FileTime moment,
                   std::vector<std::pair<std::filesystem::path, FileTime>>& found);

// The run's own session log: the newest log whose file name holds the thread id, else
// the newest whose text holds the marker. Recency alone never decides: another run (a
// chat turn, the learner's own Codex use) may have written a newer log meanwhile.
std::optional<std::filesystem::path> find_own_session(const std::filesystem::path& sessions,
                                                      std::optional<std::string_view> thread_id,
                                                      std::string_view marker, FileTime moment);

// The newest picture file saved for the thread since the run started.
std::optional<Bytes> saved_image(const std::filesystem::path& generated_images, std::string_view thread_id,
                                 FileTime moment);

// The last picture recorded in a session log's text.
std::optional<Bytes> last_image(std::string_view log_text);

// Base64 (canonical padding), optionally behind a "data:...," header; texts shorter
// than 1,000 bytes are not pictures.
std::optional<Bytes> decode_image(std::string_view text);

}  // namespace quill::tollan
