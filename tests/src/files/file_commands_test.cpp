/*
 * Runs the `fs_*` commands against a real folder on disk and compares both the resulting bytes,
 * modes and folder entries and the exact error texts. The fixture holds a `TempDataRoot`, which
 * makes its fresh folder the working directory; the commands get paths relative to it, while
 * `put`, `content_of` and `strays` go round the commands and look at the disk through absolute
 * paths from `at`. Error texts carry Linux error numbers, so the expectations are tied to that
 * platform. The tests cover the path rule, each command's successes and failures, then special
 * files such as FIFOs and links to devices.
 */
#include "src/files/file_commands.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_data_root.h"

namespace quill::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDataRoot;
using ::testing::UnorderedElementsAre;

// GoogleTest builds a new fixture object for each test, so every test starts in its own data root
// and can reuse names such as `.quill/folder`.
class FileCommands : public ::testing::Test {
protected:
    // The result is absolute, so it names the same file whatever the working directory is. An
    // empty `relative` gives the data root itself, which `strays("")` relies on.
    fs::path at(const std::string& relative) const { return data_root_.root() / relative; }
    void put(const std::string& relative, const std::string& content) const {
        TempDataRoot::write(at(relative), content);
    }
    std::string content_of(const std::string& relative) const { return TempDataRoot::read(at(relative)); }

    // Names in the folder other than `expected`, such as a left-over temporary sibling.
    std::vector<std::string> strays(const std::string& folder, const std::string& expected) const {
        std::vector<std::string> found;
        // Looks at one level and does not descend. The folder must exist, since this form of
        // `directory_iterator` throws when it cannot open it.
        for (const auto& entry : fs::directory_iterator(at(folder))) {
            if (entry.path().filename() != expected) found.push_back(entry.path().filename());
        }
        return found;
    }

    // Must live as long as the test body: its constructor moves the process into the data root and
    // its destructor moves it back.
    TempDataRoot data_root_;
};

TEST_F(FileCommands, EveryCommandAppliesThePathRuleBeforeTouchingAnything) {
    // Turns outcomes with different value types into one string. A success becomes "accepted",
    // which equals none of the expected refusals, so a command that lets a bad path through fails
    // the comparison.
    const auto error_of = [](const auto& outcome) { return outcome ? std::string("accepted") : outcome.error(); };
    // The copy command appears twice so that its source and its destination are both put to the
    // rule. In the second, `.quill/kept` does not exist, so getting the path refusal for `p`
    // rather than "copy failed" shows that the destination is judged before a missing source is
    // reported.
    const std::vector<std::function<std::string(const std::string&)>> commands = {
        [&](const std::string& p) { return error_of(fs_exists(p)); },
        [&](const std::string& p) { return error_of(fs_list_dir(p)); },
        [&](const std::string& p) { return error_of(fs_read_text(p)); },
        [&](const std::string& p) { return error_of(fs_read_text_lenient(p)); },
        [&](const std::string& p) { return error_of(fs_read_texts({p})); },
        [&](const std::string& p) { return error_of(fs_copy_file(p, ".quill/copy")); },
        [&](const std::string& p) { return error_of(fs_copy_file(".quill/kept", p)); },
        [&](const std::string& p) { return error_of(fs_write_text(p, "x", true)); },
        [&](const std::string& p) { return error_of(fs_append_text(p, "x\n")); },
    };
    for (const auto& command : commands) {
        EXPECT_EQ(command(""), "path must not be empty");
        EXPECT_EQ(command("/etc/hosts"), "absolute path rejected: /etc/hosts");
        EXPECT_EQ(command(".quill/../x"), "path traversal rejected: .quill/../x");
        EXPECT_EQ(command("codex/codex"), "path outside .quill rejected: codex/codex");
        // A NUL would cut the path at the system call: to ".quill/..", or to ".quill/x".
        EXPECT_EQ(command(std::string(".quill/..\0", 10)), "path with a NUL byte rejected");
        // The length 10 is given because a string built from the bare literal would stop at the
        // NUL. It counts the 8 bytes of `.quill/x`, the NUL and the `y`.
        EXPECT_EQ(command(std::string(".quill/x\0y", 10)), "path with a NUL byte rejected");
    }
    // Not even `.quill` may have been made: the root still holds just the `package.json` it began
    // with.
    EXPECT_THAT(strays("", "package.json"), ::testing::IsEmpty());
}

TEST_F(FileCommands, ExistsFollowsLinksAndNeverFails) {
    put(".quill/file.json", "{}");
    fs::create_directories(at(".quill/folder"));
    // A relative target is resolved from the link's own folder, so this points to
    // `.quill/missing.json`, which does not exist.
    fs::create_symlink("missing.json", at(".quill/dangling.json"));
    EXPECT_EQ(fs_exists(".quill/file.json"), true);
    EXPECT_EQ(fs_exists(".quill/folder"), true);
    EXPECT_EQ(fs_exists(".quill/missing.json"), false);
    // The link itself is there, but its target is what counts. Comparing with `false` also demands
    // a success holding false; an error would not be equal to it.
    EXPECT_EQ(fs_exists(".quill/dangling.json"), false);
}

TEST_F(FileCommands, ListsEveryEntryButNoneThatIsNotUtf8) {
    put(".quill/d/b", "");
    put(".quill/d/.hidden", "");
    // The byte FF occurs nowhere in UTF-8, so this name cannot be returned as text and is left out
    // instead of failing the whole listing.
    put(".quill/d/\xff.bin", "");
    fs::create_directories(at(".quill/d/a/deeper"));
    // Order is not checked because a directory yields its entries in no fixed order. `a` appears
    // without `deeper`, as the listing covers one level.
    EXPECT_THAT(*fs_list_dir(".quill/d"), UnorderedElementsAre("a", "b", ".hidden"));
    // A missing folder counts as an empty one, whereas a path that exists but is not a folder is
    // an error, as the plain file below shows.
    EXPECT_EQ(fs_list_dir(".quill/none"), std::vector<std::string>{});

    put(".quill/plain", "x");
    EXPECT_EQ(fs_list_dir(".quill/plain").error(), "readdir failed for .quill/plain: Not a directory (os error 20)");
}

TEST_F(FileCommands, ReadsWholeUtf8FilesAndNamesWhyOthersFail) {
    // The byte order mark and the CR LF must both come back, so the read may neither strip nor
    // translate anything.
    put(".quill/bom.txt", "\xEF\xBB\xBFja: 学習\r\n");
    // E9 opens a three-byte sequence in UTF-8, and here nothing follows it, so the file is invalid
    // although `caf` is plain ASCII.
    put(".quill/latin1.txt", "caf\xE9");
    fs::create_directories(at(".quill/folder"));
    EXPECT_EQ(fs_read_text(".quill/bom.txt"), "\xEF\xBB\xBFja: 学習\r\n");
    EXPECT_EQ(fs_read_text(".quill/none.txt").error(),
              "read failed for .quill/none.txt: No such file or directory (os error 2)");
    EXPECT_EQ(fs_read_text(".quill/latin1.txt").error(),
              "read failed for .quill/latin1.txt: stream did not contain valid UTF-8");
    EXPECT_EQ(fs_read_text(".quill/folder").error(), "read failed for .quill/folder: Is a directory (os error 21)");
}

TEST_F(FileCommands, ReadsSeveralFilesInOrderAsOneTextOrFailsOnTheFirstThatFails) {
    put(".quill/audit/a.jsonl", "{\"n\":1}\n");
    put(".quill/audit/b.jsonl", "学習\n");
    put(".quill/audit/bad.jsonl", "caf\xE9");
    put(".quill/empty.txt", "");
    // The byte 1E goes between files, not after each one: three files give two separators, and the
    // empty last file leaves the text ending in one.
    EXPECT_EQ(fs_read_texts({".quill/audit/b.jsonl", ".quill/audit/a.jsonl", ".quill/empty.txt"}),
              "学習\n\x1e{\"n\":1}\n\x1e");
    // One empty file and no files at all both give an empty text, so the result alone does not
    // tell them apart.
    EXPECT_EQ(fs_read_texts({".quill/empty.txt"}), "");
    EXPECT_EQ(fs_read_texts({}), "");
    // The second and third paths would both fail; the error names the second, because the order of
    // the list decides. The text of the good first file is not returned.
    EXPECT_EQ(fs_read_texts({".quill/audit/a.jsonl", ".quill/audit/bad.jsonl", ".quill/none"}).error(),
              "read failed for .quill/audit/bad.jsonl: stream did not contain valid UTF-8");
    EXPECT_EQ(fs_read_texts({".quill/audit/a.jsonl", ".quill/audit"}).error(),
              "read failed for .quill/audit: Is a directory (os error 21)");
    EXPECT_EQ(fs_read_texts({".quill/audit/a.jsonl", std::string(".quill/..\0", 10)}).error(),
              "path with a NUL byte rejected");
    EXPECT_EQ(fs_read_texts({".quill/audit/a.jsonl", "../a.jsonl"}).error(), "path traversal rejected: ../a.jsonl");
}

// One stray byte in one line of a day file: the lenient read keeps every other byte, so
// the reader can drop just that line; only a file that cannot be read at all fails.
TEST_F(FileCommands, LenientReadReplacesOnlyTheBytesThatAreNotUtf8) {
    const std::string good = "{\"id\":\"a\",\"note\":\"学習\"}\n";
    // The two bad bytes lie apart, E9 before a space and FF before the closing quote, so the good
    // bytes between and around them can be seen to survive.
    put(".quill/audit/2026-03-31.jsonl", good + "{\"id\":\"b\",\"note\":\"caf\xE9 \xFF\"}\n" + good);
    put(".quill/audit/clean.jsonl", good);
    put(".quill/audit/cut.jsonl", good + "\xE5\xAD");  // a character cut short at the end
    fs::create_directories(at(".quill/audit/folder"));

    EXPECT_EQ(fs_read_text_lenient(".quill/audit/2026-03-31.jsonl"),
              good + "{\"id\":\"b\",\"note\":\"caf\uFFFD \uFFFD\"}\n" + good);
    EXPECT_EQ(fs_read_text_lenient(".quill/audit/clean.jsonl"), good);
    // Two replacements, one for each leftover byte, not one for the cut character as a whole. A
    // decoder that merges an incomplete sequence into a single U+FFFD would fail here.
    EXPECT_EQ(fs_read_text_lenient(".quill/audit/cut.jsonl"), good + "\uFFFD\uFFFD");
    EXPECT_EQ(fs_read_text_lenient(".quill/audit/none.jsonl").error(),
              "read failed for .quill/audit/none.jsonl: No such file or directory (os error 2)");
    EXPECT_EQ(fs_read_text_lenient(".quill/audit/folder").error(),
              "read failed for .quill/audit/folder: Is a directory (os error 21)");
    // The strict read is unchanged.
    EXPECT_EQ(fs_read_text(".quill/audit/2026-03-31.jsonl").error(),
              "read failed for .quill/audit/2026-03-31.jsonl: stream did not contain valid UTF-8");
}

TEST_F(FileCommands, CopyKeepsTheExactBytesAndNamesWhyItFails) {
    // FF and FE make this invalid UTF-8, so a copy that went through the strict text read would
    // fail, and one through the lenient read would change the bytes.
    const std::string undecodable = "{\"theme\":\"\xFF\xFE\"}";
    put(".quill/preferences.json", undecodable);
    // The folder `.quill/kept` does not exist yet, so the copy has to create it.
    ASSERT_TRUE(fs_copy_file(".quill/preferences.json", ".quill/kept/preferences.kept.json"));
    EXPECT_EQ(content_of(".quill/kept/preferences.kept.json"), undecodable);
    EXPECT_EQ(content_of(".quill/preferences.json"), undecodable);
    EXPECT_THAT(strays(".quill/kept", "preferences.kept.json"), ::testing::IsEmpty());

    EXPECT_EQ(fs_copy_file(".quill/none.json", ".quill/copy.json").error(),
              "copy failed for .quill/none.json: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(at(".quill/copy.json")));
    fs::create_directories(at(".quill/folder"));
    // The error names whichever side failed: the source when it is missing, as above, and here the
    // destination.
    EXPECT_EQ(fs_copy_file(".quill/preferences.json", ".quill/folder").error(),
              "copy failed for .quill/folder: Is a directory (os error 21)");
}

TEST_F(FileCommands, WriteCreatesFoldersAndLeavesExactlyTheBytes) {
    // Holds non-ASCII text, a CR LF and no final line feed, so any re-encoding, line-end
    // translation or added newline would show up.
    const std::string content = "{\"名前\":\"x\"}\r\nno newline at end";
    ASSERT_TRUE(fs_write_text(".quill/new/a/b.json", content, false));
    EXPECT_EQ(content_of(".quill/new/a/b.json"), content);
    EXPECT_THAT(strays(".quill/new/a", "b.json"), ::testing::IsEmpty());

    // Shorter than the old content on purpose: writing over the old bytes without cutting the file
    // would leave a tail.
    ASSERT_TRUE(fs_write_text(".quill/new/a/b.json", "shorter", true));
    EXPECT_EQ(content_of(".quill/new/a/b.json"), "shorter");
    // The first write passed `false` and this one `true`, so the mode follows the latest write and
    // is not inherited from the file being replaced.
    EXPECT_EQ(fs::status(at(".quill/new/a/b.json")).permissions(), static_cast<fs::perms>(0700));
}

// With no umask to narrow them, the modes the commands give are the only protection.
TEST_F(FileCommands, EverythingTheCommandsCreateIsTheOwnersAlone) {
    // The mask belongs to the whole process, so it is put back once the files are made. With a
    // common mask of 022, a file created with 0666 would show as 0644; with 0 it shows as 0666.
    const mode_t previous = ::umask(0);
    ASSERT_TRUE(fs_write_text(".quill/w1/w2/written.json", "{}", false));
    ASSERT_TRUE(fs_append_text(".quill/a1/appended.jsonl", "{}\n"));
    ASSERT_TRUE(fs_copy_file(".quill/w1/w2/written.json", ".quill/c1/copied.json"));
    ASSERT_TRUE(fs_write_text(".quill/w1/program", "#!/bin/sh\n", true));
    ::umask(previous);

    const auto mode = [&](const std::string& path) { return fs::status(at(path)).permissions(); };
    // Both `w1` and `w1/w2` are listed because folders made on the way to the target need the
    // narrow mode as much as the last one.
    for (const auto* folder : {".quill/w1", ".quill/w1/w2", ".quill/a1", ".quill/c1"}) {
        EXPECT_EQ(mode(folder), static_cast<fs::perms>(0700)) << folder;
    }
    for (const auto* file : {".quill/w1/w2/written.json", ".quill/a1/appended.jsonl", ".quill/c1/copied.json"}) {
        EXPECT_EQ(mode(file), static_cast<fs::perms>(0600)) << file;
    }
    EXPECT_EQ(mode(".quill/w1/program"), static_cast<fs::perms>(0700));
}

TEST_F(FileCommands, WriteErrorsNameThePathAndLeaveNoTemporaryFile) {
    fs::create_directories(at(".quill/taken/inner"));
    EXPECT_EQ(fs_write_text(".quill/taken", "x", false).error(),
              "write failed for .quill/taken: Is a directory (os error 21)");
    // The failure comes from the target being a folder, and whatever was prepared beside it has to
    // be gone again.
    EXPECT_THAT(strays(".quill", "taken"), ::testing::IsEmpty());

    put(".quill/plain", "x");
    // The parent is a regular file, so the command fails while making folders. This text names
    // that parent by its absolute path, unlike the write errors, which repeat the path as sent.
    EXPECT_EQ(fs_write_text(".quill/plain/b.json", "x", false).error(),
              "mkdir -p failed for " + at(".quill/plain").string() + ": Not a directory (os error 20)");
}

// The write fails half way (the file-size limit stands in for a full disk); the good
// file must keep its old content rather than be truncated.
TEST_F(FileCommands, FailedWriteKeepsTheTargetIntact) {
    put(".quill/preferences.json", "{\"theme\":\"dark\"}");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // The size limit holds for a whole process and an unprivileged one cannot raise a lowered hard
    // limit again, so the write runs in a child. The child reports its error through the pipe and
    // leaves by `_exit`, so it never returns into the test or destroys the fixture, which would
    // act on the parent's data root.
    const pid_t child = ::fork();
    if (child == 0) {
        // The limit of 1024 bytes lies far below the 65536 written, so the write starts and then
        // fails part of the way. It applies to files, not to the pipe.
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal kills the process at the limit. Ignored, it lets the write return
        // error 27, which the command can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        const auto written = fs_write_text(".quill/preferences.json", std::string(64 * 1024, 'x'), false);
        const std::string error = written ? "no error" : written.error();
        [[maybe_unused]] auto sent = ::write(pipe_ends[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string error(256, '\0');
    // A failed `read` returns -1, which `resize` would take as a huge size, hence the floor of 0.
    // The parent has closed its own write end by now, so a child that dies silently gives end of
    // file and an empty text instead of a wait without end.
    error.resize(std::max<ssize_t>(0, ::read(pipe_ends[0], error.data(), error.size())));
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(error, "write failed for .quill/preferences.json: File too large (os error 27)");
    EXPECT_EQ(content_of(".quill/preferences.json"), "{\"theme\":\"dark\"}");
    EXPECT_THAT(strays(".quill", "preferences.json"), ::testing::IsEmpty());
}

// One append: the file's content beforehand, the text appended, and the whole content expected
// afterwards.
struct AppendCase {
    std::optional<std::string> before;  // none: the file is missing
    std::string content;
    std::string after;
};

TEST_F(FileCommands, AppendFinishesALastLineThatLostItsLineFeed) {
    // A line feed is put in between when the old text is not empty and lacks a final one, and the
    // new text ends with one but does not start with one. So `abc` and `x\n` give `abc\nx\n`,
    // while `abc` and `\nx\n` need no extra one, which would leave a blank line.
    const AppendCase cases[] = {
        {std::nullopt, "x\n", "x\n"}, {"", "x\n", "x\n"},           {"abc", "x\n", "abc\nx\n"},
        {"abc\n", "x\n", "abc\nx\n"}, {"abc", "\nx\n", "abc\nx\n"},  // already starts a line of its own
        {"abc", "x", "abcx"},                                        // not a whole line: added as it is
        {std::nullopt, "", ""},       {"abc", "", "abc"},
    };
    int n = 0;
    for (const AppendCase& c : cases) {
        // A file of its own for each case keeps one result from becoming the next one's start. `n`
        // has already moved on when the message is built, hence `n - 1` there.
        const std::string path = ".quill/audit/case-" + std::to_string(n++) + ".jsonl";
        // An empty optional leaves the file missing, while an empty string creates an empty file;
        // the table tests both.
        if (c.before) put(path, *c.before);
        ASSERT_TRUE(fs_append_text(path, c.content));
        EXPECT_EQ(content_of(path), c.after) << "case " << n - 1;
    }
}

TEST_F(FileCommands, AppendErrorsNameThePath) {
    fs::create_directories(at(".quill/folder"));
    EXPECT_EQ(fs_append_text(".quill/folder", "x\n").error(),
              "open failed for .quill/folder: Is a directory (os error 21)");
}

// Inputs a hostile page might send, one command on one path per row, with the answer
// each must get; none of them may block, write outside .quill/ or leave a stray file.
TEST_F(FileCommands, HostileInputsAreRefusedOrServedWithoutHarm) {
    using Answer = std::expected<std::string, std::string>;
    // Gives commands with different value types one answer type. The value is dropped, so "done"
    // says that the call succeeded, not what it returned; rows that return a read directly have
    // their text compared.
    const auto text_of = [](const auto& outcome) -> Answer {
        if (!outcome) return std::unexpected(outcome.error());
        return "done";
    };
    // 255 bytes is the longest file name Linux allows, so a temporary name made by lengthening the
    // target's would be too long.
    const std::string longest_name = ".quill/" + std::string(255, 'n');
    fs::create_directories(at(".quill"));
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a command
    // that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo(at(".quill/pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", at(".quill/null"));

    // The rows run in order and share one data root. The first creates the long-named file that
    // the "FIFO copied over" row later uses as its source, so it must stay ahead of it.
    const struct {
        std::string what;
        std::function<Answer()> run;
        Answer answer;
    } cases[] = {
        {"a name of 255 bytes written, appended to and read",
         [&]() -> Answer {
             // Returning the first error makes a failure show which step went wrong, rather than a
             // later read error.
             if (auto written = fs_write_text(longest_name, "w\n", false); !written) return text_of(written);
             if (auto appended = fs_append_text(longest_name, "a\n"); !appended) return text_of(appended);
             return fs_read_text(longest_name);
         },
         "w\na\n"},
        {"a FIFO read", [] { return fs_read_text(".quill/pipe"); },
         std::unexpected("read failed for .quill/pipe: not a regular file")},
        {"a FIFO appended to", [&] { return text_of(fs_append_text(".quill/pipe", "x\n")); },
         std::unexpected("open failed for .quill/pipe: not a regular file")},
        {"a FIFO written", [&] { return text_of(fs_write_text(".quill/pipe", "x", false)); },
         std::unexpected("write failed for .quill/pipe: not a regular file")},
        {"a FIFO listed", [&] { return text_of(fs_list_dir(".quill/pipe")); },
         std::unexpected("readdir failed for .quill/pipe: Not a directory (os error 20)")},
        {"a FIFO read leniently", [] { return fs_read_text_lenient(".quill/pipe"); },
         std::unexpected("read failed for .quill/pipe: not a regular file")},
        {"a FIFO copied", [&] { return text_of(fs_copy_file(".quill/pipe", ".quill/copy")); },
         std::unexpected("copy failed for .quill/pipe: not a regular file")},
        {"a FIFO copied over", [&] { return text_of(fs_copy_file(longest_name, ".quill/pipe")); },
         std::unexpected("copy failed for .quill/pipe: not a regular file")},
        {"a FIFO asked about", [&] { return text_of(fs_exists(".quill/pipe")); }, "done"},
        {"a device file behind a link", [] { return fs_read_text(".quill/null"); },
         std::unexpected("path outside .quill rejected: .quill/null")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.answer);
    }
    // A write that renamed a new file over the FIFO would have turned it into a regular file.
    EXPECT_TRUE(fs::is_fifo(at(".quill/pipe")));
    // Besides the long-named file, just the two planted entries remain, so the refused copy to
    // `.quill/copy` left nothing behind.
    EXPECT_THAT(strays(".quill", std::string(255, 'n')), UnorderedElementsAre("pipe", "null"));
}

}  // namespace
}  // namespace quill::files
