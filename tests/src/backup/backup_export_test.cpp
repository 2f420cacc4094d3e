#include "src/backup/backup_export.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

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
    fs::path home() const { return scratch_.root() / "home"; }
    TempDataRoot scratch_;
};

TEST_F(BackupExport, WritesIntoDownloadsOfHomeAndReplacesTheSameName) {
    ScopedEnv home_env("HOME", home().string());
    const std::string name = "quillmere-vale-backup-20250304-0506.json";
    ASSERT_EQ(backup_export(name, "{\"version\":1}"), (home() / "Downloads" / name).string());
    ASSERT_EQ(backup_export(name, "{}"), (home() / "Downloads" / name).string());
    EXPECT_EQ(TempDataRoot::read(home() / "Downloads" / name), "{}");
    EXPECT_EQ(std::distance(fs::directory_iterator(home() / "Downloads"), fs::directory_iterator()), 1);
}

TEST_F(BackupExport, FallsBackToUserProfileAndFailsWithoutAnyHome) {
    ScopedEnv no_home("HOME", std::nullopt);
    {
        ScopedEnv profile("USERPROFILE", home().string());
        EXPECT_EQ(backup_export("b.json", "{}"), (home() / "Downloads/b.json").string());
    }
    ScopedEnv no_profile("USERPROFILE", std::nullopt);
    EXPECT_EQ(backup_export("b.json", "{}").error(), "ホームフォルダが見つかりません");
    EXPECT_EQ(backup_export("../b", "{}").error(), "ホームフォルダが見つかりません");  // home is looked up first
}

TEST_F(BackupExport, RefusesAnythingButAPlainJsonFileName) {
    ScopedEnv home_env("HOME", home().string());
    const std::string refused[] = {
        "a.js",                           // 4 bytes
        std::string(116, 'a') + ".json",  // 121 bytes
        "backup.JSON",
        ".json",
        ".hidden.json",
        "sub/b.json",
        "sub\\b.json",
        "a..b.json",
        "../../b.json",
        std::string("b\0c.json", 8),
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(backup_export(name, "{}").error(), "不正なファイル名です") << name;
    }
    EXPECT_FALSE(fs::exists(home() / "Downloads" / "sub"));
    EXPECT_TRUE(backup_export("b.json", "{}"));
    EXPECT_TRUE(backup_export(std::string(115, 'a') + ".json", "{}"));  // 120 bytes
}

TEST_F(BackupExport, ReportsTheBareSystemErrorWhenDownloadsCannotBeMade) {
    TempDataRoot::write(home() / "Downloads", "a file where the folder should be");
    ScopedEnv home_env("HOME", home().string());
    EXPECT_EQ(backup_export("b.json", "{}").error(), "Not a directory (os error 20)");
}

// A second export in the same minute that fails half way (the file-size limit stands in
// for a full disk) must leave the learner's earlier backup whole, with no stray file.
TEST_F(BackupExport, AFailedExportLeavesTheEarlierBackupWhole) {
    ScopedEnv home_env("HOME", home().string());
    const std::string name = "quillmere-vale-backup-20250304-0506.json";
    ASSERT_TRUE(backup_export(name, "{\"version\":1}"));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        const auto written = backup_export(name, std::string(64 * 1024, 'x'));
        const std::string error = written ? "no error" : written.error();
        [[maybe_unused]] auto sent = ::write(pipe_ends[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string error(256, '\0');
    error.resize(std::max<ssize_t>(0, ::read(pipe_ends[0], error.data(), error.size())));
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(error, "File too large (os error 27)");
    EXPECT_EQ(TempDataRoot::read(home() / "Downloads" / name), "{\"version\":1}");
    EXPECT_EQ(std::distance(fs::directory_iterator(home() / "Downloads"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quill::backup
