/*
 * Looks up the installed Codex program, runs it for its version or to sign out, and reads a stored
 * picture into a data URL. codex_info fills its result in stages, so a failed version run leaves
 * that field empty and still lets the host check happen. read_image_data_url works apart from the
 * tool: it resolves the page's path first, then opens, checks and reads the file through a single
 * descriptor. The functions share no state, and the program is looked up again on each call.
 */
#include "codex_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/digest/base64.h"
#include "platform/fs/system_error.h"
#include "platform/fs/utf8.h"
#include "platform/runtime/process.h"
#include "src/codex/codex_text.h"
#include "src/data_root.h"
#include "src/files/path_rule.h"
#include "src/runners/tool_access.h"

namespace quill::codex {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;

constexpr std::size_t largest_picture = 20 * 1024 * 1024;

// Takes one optional leading "+" and then needs at least one digit. The digits are not converted,
// so their number has no limit and nothing can overflow.
bool unsigned_number(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    return !piece.empty() && std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; });
}

// Judged by the extension alone, in either letter case; the picture's bytes are not looked at.
std::string media_type(const stdfs::path& path) {
    const auto extension = lower_ascii(path.extension().string());
    if (extension == ".png") return "image/png";
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    if (extension == ".webp") return "image/webp";
    return "application/octet-stream";
}

}  // namespace

void to_json(json& out, const CodexInfo& info) {
    // Empty optionals are written as null, so the page finds all four keys whatever was learned.
    out = json{{"present", info.present},
               {"path", info.path ? json(*info.path) : json(nullptr)},
               {"version", info.version ? json(*info.version) : json(nullptr)},
               {"hostPresent", info.host_present ? json(*info.host_present) : json(nullptr)}};
}

std::optional<std::string> version_word(std::string_view output) {
    std::size_t start = 0;
    while (start < output.size()) {
        const auto begin = output.find_first_not_of(" \t\r\n\f\v", start);
        if (begin == std::string_view::npos) break;
        auto end = output.find_first_of(" \t\r\n\f\v", begin);
        if (end == std::string_view::npos) end = output.size();
        const auto word = output.substr(begin, end - begin);
        start = end;
        // Splitting stops after three pieces, but the whole word is returned. For "codex-cli
        // 0.12.3-beta" the first word has only two pieces and is passed over; the second begins 0,
        // 12, 3 and gives "0.12.3-beta".
        std::array<std::string_view, 3> pieces;
        std::size_t count = 0, from = 0;
        while (count < 3) {
            const auto cut = word.find_first_of(".-", from);
            pieces[count++] = word.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from);
            if (cut == std::string_view::npos) break;
            from = cut + 1;
        }
        if (count == 3 && std::ranges::all_of(pieces, unsigned_number)) return std::string(word);
    }
    return std::nullopt;
}

std::optional<bool> code_mode_host_present(const stdfs::path& executable) {
    std::error_code error;
    // Links are resolved first, because the host is looked for beside the real program and not
    // beside a link to it.
    const auto resolved = stdfs::canonical(executable, error);
    if (error) return std::nullopt;
    const auto name = resolved.filename().string();
    // Only a name such as "codex" or "codex-x" is judged. For a name with another form, such as
    // "codex.js", the folder says nothing certain, so the answer is none rather than false.
    if (name != "codex" && !(name.starts_with("codex-") && name.find('.') == std::string::npos)) return std::nullopt;
    const auto folder = resolved.parent_path();
    if (stdfs::is_regular_file(folder / "codex-code-mode-host", error)) return true;
    stdfs::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    for (const auto& entry : entries) {
        // A prefix is enough here, so a host whose file name carries a suffix is found as well.
        if (entry.path().filename().string().starts_with("codex-code-mode-host")) return true;
    }
    return false;
}

CodexInfo codex_info() {
    CodexInfo info;
    const auto program = runners::tool_access().find("codex");
    if (!program) return info;
    info.present = true;
    // A path that is not UTF-8 has its bad bytes replaced, as the page can only take text.
    info.path =
        json::parse(json(program->string()).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
    // In the data root, never in the folder the application was started from.
    if (const auto root = app::project_root()) {
        const auto command = runners::tool_command("codex", *program, {"--version"}, *root);
        const auto finished = runtime::run_to_end(command, "", std::chrono::seconds(45));
        // Output that is not UTF-8 is dropped, since the JSON library throws when it dumps such a
        // string.
        if (finished && !finished->timed_out && fs::is_valid_utf8(finished->out))
            info.version = version_word(finished->out);
    }
    info.host_present = code_mode_host_present(*program);
    return info;
}

std::expected<void, std::string> codex_logout() {
    const auto program = runners::tool_access().find("codex");
    if (!program) return std::unexpected(std::string("codex logout failed: ChatGPT (Codex) is not installed"));
    const auto command = runners::tool_command("codex", *program, {"logout"});
    const auto finished = runtime::run_to_end(command, "", std::chrono::seconds(60));
    if (!finished) return std::unexpected("codex logout failed: " + finished.error());
    // A timeout arrives as a finished run with a flag set, not as an error, so its text has to be
    // made here.
    if (finished->timed_out) return std::unexpected("codex logout failed: " + std::string(std::strerror(ETIMEDOUT)));
    return {};
}

std::expected<std::string, std::string> read_image_data_url(const std::string& path) {
    auto resolved = files::resolve_page_path(path);
    if (!resolved) return std::unexpected(resolved.error());
    // Names the path as the page gave it, not the resolved one.
    const auto failed = [&](std::string reason) { return std::unexpected("read failed for " + path + ": " + reason); };
    // Opened without waiting, so a FIFO planted in the folder cannot hold the reader.
    const int fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(fs::system_error_text(errno));
    struct stat info {};
    std::string bytes;
    std::expected<std::string, std::string> outcome;
    // Type and size are asked of the open descriptor, so they describe the very file that is read
    // even if the name is given to another one meanwhile.
    if (::fstat(fd, &info) != 0) {
        outcome = failed(fs::system_error_text(errno));
    } else if (!S_ISREG(info.st_mode)) {
        outcome = failed("not a regular file");
    } else if (static_cast<std::uint64_t>(info.st_size) > largest_picture) {
        // Exactly 20971520 bytes still pass; one more is refused before any memory is set aside.
        outcome = failed("larger than 20 MiB");
    } else {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        // A read may return fewer bytes than asked for, so it repeats until the size seen by fstat
        // is reached. A file that shrank ends early at n == 0 and the buffer is cut to what came;
        // bytes added after fstat are not read.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                outcome = failed(fs::system_error_text(errno));
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        // A default-made outcome holds an empty string and so counts as success; it is an error
        // here only if the read loop stored one.
        if (outcome)
            outcome =
                "data:" + media_type(stdfs::path(path)) + ";base64," + digest::base64_encode(std::string_view(bytes));
    }
    ::close(fd);
    // The branches after the open all meet here instead of returning early, so the descriptor is
    // closed on each of them.
    return outcome;
}

}  // namespace quill::codex
