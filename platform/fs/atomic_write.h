#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace quill::fs {

// Replaces `target` with `content` in one step: the bytes go to a temporary sibling
// (a dot, the file name, ".tmp-" and the process id; the file name shortened where that
// would be longer than 255 bytes), are synced and renamed over the target. On any
// failure the temporary file is removed and the target is left exactly as it was; the
// error is the errno of the step that failed. The parent folder must exist.
std::expected<void, int> write_atomically(const std::filesystem::path& target, std::string_view content);

}  // namespace quill::fs
