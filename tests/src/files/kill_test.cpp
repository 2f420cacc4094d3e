// A process killed at any moment while writing and appending must never leave a file
// that holds something other than whole records (and, for the log, the cut-off start
// of the one record being appended when it died, which the next append finishes).

#include <sys/wait.h>
#include <unistd.h>
#include <charconv>
#include <csignal>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

#include "src/files/file_commands.h"
#include "temp_data_root.h"

namespace quill::files {
namespace {

using testing::TempDataRoot;

// Records of varying length (some span several pages) that can be checked on their own.
std::string record(unsigned n) {
    return "begin:" + std::to_string(n) + ":" + std::string(n % 9000, static_cast<char>('a' + n % 26)) +
           ":end:" + std::to_string(n);
}

constexpr std::string_view head = "begin:";

// The record that the text claims to be (or begin), from its number.
std::optional<std::string> claimed_record(std::string_view text) {
    if (!text.starts_with(head)) return std::nullopt;
    const char* digits = text.data() + head.size();
    unsigned n = 0;
    const auto [end, error] = std::from_chars(digits, text.data() + text.size(), n);
    if (error != std::errc() || end == text.data() + text.size() || *end != ':') return std::nullopt;
    return record(n);
}

bool is_whole_record(std::string_view text) { return claimed_record(text) == text; }

bool is_start_of_record(std::string_view text) {
    if (text.size() <= head.size()) return head.starts_with(text);
    if (const auto whole = claimed_record(text)) return whole->starts_with(text);
    // Cut inside the number.
    return text.starts_with(head) && text.find_first_not_of("0123456789", head.size()) == std::string_view::npos;
}

[[noreturn]] void write_and_append_forever(unsigned seed) {
    for (unsigned n = seed;; ++n) {
        (void)fs_write_text(".quill/state.json", record(n), false);
        (void)fs_append_text(".quill/audit/log.jsonl", record(n) + "\n");
    }
}

TEST(KilledWriter, NeverLeavesACorruptedFile) {
    TempDataRoot data_root;
    std::mt19937 random(20261217);
    std::uniform_int_distribution<useconds_t> moment(0, 3000);
    for (unsigned round = 0; round < 200; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) write_and_append_forever(round * 1000);
        ::usleep(moment(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto state = data_root.root() / ".quill/state.json";
        if (std::filesystem::exists(state)) {
            const std::string content = TempDataRoot::read(state);
            ASSERT_TRUE(is_whole_record(content)) << "round " << round << ": " << content.substr(0, 80);
        }
        const auto log = data_root.root() / ".quill/audit/log.jsonl";
        if (!std::filesystem::exists(log)) continue;
        std::istringstream lines(TempDataRoot::read(log));
        for (std::string line; std::getline(lines, line);) {
            ASSERT_TRUE(is_whole_record(line) || is_start_of_record(line))
                << "round " << round << ": " << line.substr(0, 80);
        }
    }
}

}  // namespace
}  // namespace quill::files
