#pragma once
// Running a short command-line tool in the data root with a scrubbed environment: only
// the variables of scrubbed_env reach the child, its standard input is empty, its output
// is kept as text and its errors are dropped. Arguments go to the program as they stand;
// no shell is involved.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quill::probes {

// A probe that has not answered by then is ended, its whole process tree with it.
inline constexpr std::chrono::milliseconds probe_limit = std::chrono::seconds(30);

struct RunResult {
    // -1 when a signal ended the program.
    std::int64_t exit_code = -1;
    // Bytes that are not UTF-8 replaced.
    std::string out;
};

// "NAME=value" for each variable the child may see, in this order, when it is set here
// and its value is valid UTF-8: HOME, PATH, USER, LOGNAME, SHELL, LANG, LC_ALL, LC_CTYPE,
// LC_MESSAGES, TMPDIR, TERM, COLORTERM, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME.
std::vector<std::string> scrubbed_env();

// Runs `program` (looked up on PATH when it holds no slash) with `args` in the data root
// and waits for its end. Fails with "spawn '<program>' failed: <reason>" when it cannot be
// started or runs past `limit`, or with the data root's error. `extra_env` entries
// ("NAME=value") follow the scrubbed ones.
std::expected<RunResult, std::string> run_subprocess(std::string_view program, const std::vector<std::string>& args,
                                                     std::chrono::milliseconds limit = probe_limit,
                                                     const std::vector<std::string>& extra_env = {});

}  // namespace quill::probes
