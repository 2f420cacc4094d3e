/*
 * Exports backups into a scratch home folder and checks the returned path or error text together
 * with what is left on disk. The target folder is Downloads under HOME, or under USERPROFILE when
 * HOME is unset, so each test first points these variables at the scratch folder or unsets them.
 * An existing file is replaced when it is itself a backup; otherwise the export fails and leaves
 * it alone. The last test runs the export in a child process with a file-size limit to see what a
 * failed write leaves behind.
 */
#include "src/backup/backup_export.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "../files/temp_data_root.h"
#include "tests/scoped_env.h"

namespace quill::backup {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDataRoot;

class BackupExport : public ::testing::Test {
protected:
    // Lies inside the scratch root, so exports under test stay out of the real home folder.
    fs::path home() const { return scratch_.root() / "home"; }
    TempDataRoot scratch_;
};

constexpr const char* backup_name = "quillmere-vale-backup-20250304-0506.json";
// Enough for an existing file to be recognised as a backup that may be replaced.
constexpr const char* earlier_backup = R"({"format":"quillmere-vale-backup","version":1})";

TEST_F(BackupExport, WritesIntoDownloadsOfHomeAndReplacesAnEarlierBackupOfTheSameName) {
    ScopedEnv home_env("HOME", home().string());
    ASSERT_EQ(backup_export(backup_name, earlier_backup), (home() / "Downloads" / backup_name).string());
    // This call finds the file written by the first one, which is why that content had to be a
    // recognisable backup.
    ASSERT_EQ(backup_export(backup_name, "{}"), (home() / "Downloads" / backup_name).string());
    EXPECT_EQ(TempDataRoot::read(home() / "Downloads" / backup_name), "{}");
    // One entry means that the replacement left no temporary file beside the backup.
    EXPECT_EQ(std::distance(fs::directory_iterator(home() / "Downloads"), fs::directory_iterator()), 1);
}

// Only an earlier backup is replaced: a file of the learner's that happens to bear the name,
// a link or a second name of another file stays as it is.
TEST_F(BackupExport, NeverReplacesAFileThatIsNotAnEarlierBackup) {
    ScopedEnv home_env("HOME", home().string());
    const fs::path target = home() / "Downloads" / backup_name;
    const fs::path other = scratch_.root() / "other.json";
    TempDataRoot::write(other, earlier_backup);
    // Each entry puts a different obstacle at the target: foreign JSON, text that is not JSON, a
    // symbolic link, a hard link and a folder.
    const std::function<void()> plants[] = {
        [&] { TempDataRoot::write(target, "{\"mine\":1}"); },
        [&] { TempDataRoot::write(target, "not JSON"); },
        [&] { fs::create_symlink(other, target); },
        [&] { fs::create_hard_link(other, target); },
        [&] { fs::create_directories(target); },
    };
    for (const auto& plant : plants) {
        // Creating a link fails if the name is taken, so each round starts empty. Removing a link
        // drops just that name, and the other file survives for the next round.
        fs::remove_all(home() / "Downloads");
        fs::create_directories(home() / "Downloads");
        plant();
        EXPECT_EQ(backup_export(backup_name, "{}").error(), "同じ名前のファイルがダウンロードフォルダにあります");
        // Both links lead to a real backup, so a check of the content alone would let the export
        // through; this file shows whether anything was written through them.
        EXPECT_EQ(TempDataRoot::read(other), earlier_backup);
    }
}

TEST_F(BackupExport, FallsBackToUserProfileAndFailsWithoutAnyHome) {
    ScopedEnv no_home("HOME", std::nullopt);
    {
        ScopedEnv profile("USERPROFILE", home().string());
        EXPECT_EQ(backup_export(backup_name, "{}"), (home() / "Downloads" / backup_name).string());
    }
    // Declared after the block, when the inner guard has already put the old value back; otherwise
    // that guard would undo this one.
    ScopedEnv no_profile("USERPROFILE", std::nullopt);
    EXPECT_EQ(backup_export(backup_name, "{}").error(), "ホームフォルダが見つかりません");
    EXPECT_EQ(backup_export("../b", "{}").error(), "ホームフォルダが見つかりません");  // home is looked up first
}

TEST_F(BackupExport, RefusesEveryNameButABackupsOwn) {
    ScopedEnv home_env("HOME", home().string());
    // Near misses of the valid form: for example the hyphen one digit early at the same total
    // length, a letter O for a zero, and a newline in place of a digit.
    const std::string refused[] = {
        "b.json",
        "notes.json",
        "quillmere-vale-backup-20250304-0506.JSON",
        "quillmere-vale-backup-2025030-40506.json",
        "quillmere-vale-backup-20250304-05067.json",
        "quillmere-vale-backup-2025O304-0506.json",
        "quillmere-vale-backup-20250304-05\n6.json",
        "quillmere-vale-backup-\u202e20250304-0506.json",
        "sub/quillmere-vale-backup-20250304-0506.json",
        "../quillmere-vale-backup-20250304-0506.json",
        ".quillmere-vale-backup-20250304-0506.json",
        std::string("quillmere-vale-backup-20250304-0506.json\0", 41),
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(backup_export(name, "{}").error(), "不正なファイル名です") << name;
    }
    // The name is checked before the folder is made, so refused names leave no trace.
    EXPECT_FALSE(fs::exists(home() / "Downloads"));
    // The same surroundings accept a valid name, so the refusals above were due to the names.
    EXPECT_TRUE(backup_export(backup_name, "{}"));
}

TEST_F(BackupExport, ReportsTheBareSystemErrorWhenDownloadsCannotBeMade) {
    TempDataRoot::write(home() / "Downloads", "a file where the folder should be");
    ScopedEnv home_env("HOME", home().string());
    EXPECT_EQ(backup_export(backup_name, "{}").error(), "Not a directory (os error 20)");
}

// A second export in the same minute that fails half way (the file-size limit stands in
// for a full disk) must leave the learner's earlier backup whole, with no stray file.
TEST_F(BackupExport, AFailedExportLeavesTheEarlierBackupWhole) {
    ScopedEnv home_env("HOME", home().string());
    const std::string name = backup_name;
    ASSERT_TRUE(backup_export(name, earlier_backup));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // The size limit and the ignored signal belong to a whole process, so a child takes them on.
    // It leaves through _exit, which skips the destructors that would clean up the parent's
    // scratch folder.
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal kills the process at the limit; ignored, it lets the write fail
        // with an error the export can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 KiB against a limit of 1024 bytes, so the write cannot complete.
        const auto written = backup_export(name, std::string(64 * 1024, 'x'));
        const std::string error = written ? "no error" : written.error();
        // The file-size limit does not apply to pipes, so the result still gets out.
        [[maybe_unused]] auto sent = ::write(pipe_ends[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string error(256, '\0');
    // A failed read gives -1, which becomes an empty text and fails the comparison below.
    error.resize(std::max<ssize_t>(0, ::read(pipe_ends[0], error.data(), error.size())));
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(error, "File too large (os error 27)");
    EXPECT_EQ(TempDataRoot::read(home() / "Downloads" / name), earlier_backup);
    EXPECT_EQ(std::distance(fs::directory_iterator(home() / "Downloads"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quill::backup
