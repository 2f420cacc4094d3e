#pragma once
// The private tool store: one folder per tool, one sub-folder per version. A version
// comes into being only by renaming a fully written and synced staging folder, and it
// counts as installed only while its completion stamp (written last, holding the digest
// that was verified) is there, so a copy cut short by a kill or a power loss is installed
// again instead of being trusted.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/archive/unpack.h"

namespace quill::tollan {

using Version = std::array<std::uint64_t, 3>;

// Three dot-separated unsigned decimal numbers, white space trimmed at both ends.
std::optional<Version> parse_version(const std::string& text);

// The file inside a version folder that marks it complete.
inline constexpr const char* completion_stamp = ".installed";

struct Installed {
    std::string version;
    std::filesystem::path executable;
};

// The greatest complete version whose executable is a regular file.
std::optional<Installed> newest_installed(const std::filesystem::path& tool_folder, const std::string& executable);

// Due for a check: no readable `.checked`, one at least a day old, or one later than now
// (a clock that once ran ahead must not hold updates back).
bool due(const std::filesystem::path& tool_folder, std::chrono::system_clock::time_point now);
void mark_checked(const std::filesystem::path& tool_folder);

// Removes every version but `keep`, and leftover staging folders and downloads.
void prune(const std::filesystem::path& tool_folder, const std::string& keep);

using FillStep = std::function<std::expected<void, std::string>(const std::filesystem::path& staging)>;

// Stages, fills, stamps with `digest`, syncs and renames into place; answers the final
// version folder. Errors name the path first.
std::expected<std::filesystem::path, std::string> place(const std::filesystem::path& tool_folder,
                                                        const std::string& version, const std::string& digest,
                                                        const FillStep& fill);

// Fill steps: the single Claude Code executable, and the unpacked Codex package.
FillStep claude_fill(std::filesystem::path download);
FillStep codex_fill(std::filesystem::path package, archive::Bounds bounds);

}  // namespace quill::tollan
