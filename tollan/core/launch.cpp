/*
 * Finds a copy of a tool that the user installed and turns an executable path into a command that
 * is ready to start. The search checks a fixed list of places first and asks the login shell only
 * when none holds the file; the shell's output is accepted only as an absolute path to an existing
 * file. For starting, a Windows command shim is read to find the program behind it, and the result
 * is combined with a reduced environment. Nothing is cached, so each call sees the environment
 * variables and files as they are at that moment.
 */
#include "launch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quill::tollan {
namespace fs = std::filesystem;

namespace {

// Follows symbolic links, so a linked candidate counts when its target is a regular file. An error
// reads as "no file".
bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A variable that is set but empty counts as unset; otherwise the home-relative candidates would
// turn into relative paths.
std::optional<fs::path> home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return fs::path(home);
    const char* profile = std::getenv("USERPROFILE");
    if (profile != nullptr && *profile != '\0') return fs::path(profile);
    return std::nullopt;
}

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Leaves out '\n' because its caller has already split the text there; '\r' is included so that
// CRLF output works. The result is a view into the argument.
std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<std::string_view> removed_variables(Tool tool) {
    // A backtrace request makes the tool's last error line a stack frame instead of its
    // message, and the last line is what a failure shows the learner.
    if (tool == Tool::claude) {
        return {"ANTHROPIC_API_KEY",      "ANTHROPIC_AUTH_TOKEN",    "ANTHROPIC_BASE_URL", "CLAUDE_CODE_USE_BEDROCK",
                "CLAUDE_CODE_USE_VERTEX", "CLAUDE_CODE_USE_FOUNDRY", "CLAUDECODE",         "RUST_BACKTRACE",
                "RUST_LIB_BACKTRACE"};
    }
    return {"OPENAI_API_KEY", "CODEX_API_KEY", "RUST_BACKTRACE", "RUST_LIB_BACKTRACE"};
}

// The paths are not checked here. Order decides which copy wins when several exist: ".local/bin"
// comes first for Claude but after the Volta, Homebrew and /usr/local places for Codex.
std::vector<fs::path> user_candidates(Tool tool) {
    const std::string name = program_name(tool);
    const auto home = home_folder();
    std::vector<fs::path> candidates;
    const auto at_home = [&](const char* folder) {
        if (home) candidates.push_back(*home / folder / name);
    };
    if (tool == Tool::claude) {
        at_home(".local/bin");
        candidates.push_back(fs::path("/opt/homebrew/bin") / name);
        candidates.push_back(fs::path("/usr/local/bin") / name);
        at_home(".volta/bin");
        at_home(".bun/bin");
    } else {
        at_home(".volta/bin");
        candidates.push_back(fs::path("/opt/homebrew/bin") / name);
        candidates.push_back(fs::path("/usr/local/bin") / name);
        at_home(".local/bin");
        at_home(".bun/bin");
        at_home(".codex/packages/standalone/current/bin");
    }
    return candidates;
}

// Given "\n/usr/local/bin/claude\r\n", the blank line is skipped and the trimmed path returned. A
// first line such as "alias claude=..." ends the search with no answer, even if a path follows.
std::optional<fs::path> pick_lookup_line(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) continue;
        const fs::path path(line);
        if (path.is_absolute()) return path;
        return std::nullopt;
    }
    return std::nullopt;
}

// A login shell is used because its profile may extend PATH beyond what the application inherited.
// `program` goes into the command line unquoted, so it has to be a plain command name.
std::optional<fs::path> find_user(const std::string& program, const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        if (is_file(candidate)) return candidate;
    }
    const char* shell = std::getenv("SHELL");
    runtime::Command lookup;
    lookup.program = shell != nullptr && *shell != '\0' ? shell : "/bin/zsh";
    lookup.args = {"-lc", "command -v " + program};
    const auto answer = runtime::run_to_end(lookup, {}, std::chrono::seconds(8));
    // The exit status is not consulted; the output alone decides, and it must still name an
    // existing file.
    if (!answer || answer->timed_out) return std::nullopt;
    const auto found = pick_lookup_line(answer->out);
    if (!found || !is_file(*found)) return std::nullopt;
    return found;
}

// Cuts the shim at its double quotes and searches the pieces from the end, where the call of the
// real target stands. From "%dp0%\node_modules\x\cli.js" it returns node_modules\x\cli.js; a piece
// that names node.exe is the interpreter and is skipped.
std::optional<std::string> npm_shim_target(std::string_view shim) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto quote = shim.find('"', start);
        pieces.push_back(shim.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote - start));
        if (quote == std::string_view::npos) break;
        start = quote + 1;
    }
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (!piece->starts_with("%dp0%\\") && !piece->starts_with("%~dp0\\")) continue;
        // Both accepted prefixes are 6 characters long, so one offset serves for either.
        const auto rest = piece->substr(6);
        if (rest.empty() || lower(std::string(rest)) == "node.exe") continue;
        return std::string(rest);
    }
    return std::nullopt;
}

// Whenever a step fails (no .cmd extension, unreadable file, no target, target missing) the
// executable itself is returned, so there is always something to start.
LaunchTarget program_for(const fs::path& executable) {
    if (lower(executable.extension().string()) != ".cmd" || !executable.has_parent_path())
        return {executable, std::nullopt};
    std::ifstream file(executable, std::ios::binary);
    if (!file) return {executable, std::nullopt};
    std::ostringstream text;
    text << file.rdbuf();
    const auto target_text = npm_shim_target(text.str());
    if (!target_text) return {executable, std::nullopt};

    const fs::path folder = executable.parent_path();
    fs::path target = folder;
    std::string_view rest = *target_text;
    // Rebuilds the path piece by piece so that backslashes become real path steps: a\b.js becomes
    // folder/a/b.js. Empty pieces from doubled backslashes are dropped.
    while (!rest.empty()) {
        const auto slash = rest.find('\\');
        const auto piece = rest.substr(0, slash);
        if (!piece.empty()) target /= std::string(piece);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (!is_file(target)) return {executable, std::nullopt};
    if (lower(target.extension().string()) == ".exe") return {target, std::nullopt};
    // A target that is not an .exe is treated as a script for node. The node.exe beside the shim
    // is preferred, and the bare name "node" is the last resort.
    if (is_file(folder / "node.exe")) return {folder / "node.exe", target};
    return {fs::path("node"), target};
}

runtime::Command blocking_command(Tool tool, const fs::path& executable) {
    const auto target = program_for(executable);
    runtime::Command command;
    command.program = target.program.string();
    // The script path must come first, because callers append the tool's own arguments after it.
    if (target.argument) command.args.push_back(target.argument->string());
    const auto removed = removed_variables(tool);
    command.environment = runtime::environment_without(removed);
    command.own_group = true;
    return command;
}

runtime::Command async_command(Tool tool, const fs::path& executable) { return blocking_command(tool, executable); }

}  // namespace quill::tollan
