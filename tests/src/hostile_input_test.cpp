// What a hostile page, a planted file or a learner's folder full of links can hand the
// application's commands, and what each gets back: a refusal in the command's own words, with
// nothing read, written or created outside the data root, and an answer in good time.

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/commands.h"
#include "tests/command_answer.h"
#include "tests/scoped_env.h"
#include "tests/src/files/temp_data_root.h"
#include "tests/temp_folder.h"

namespace quill::app {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::TempDataRoot;

// A well-formed pool with one question, so the rows that save it are refused because of the
// planted database and not because of the JSON.
constexpr const char* pool_text =
    R"({"examId":"toeic-lr","part":7,"questions":[{"answer":"B","choices":[{"key":"A","text":"x"},)"
    R"({"key":"B","text":"y"}],"id":"q1","part":7,"stem":"Why?"}],"usedIds":[]})";

// For a depth of 2 this gives `[[]]`.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Creates the database file if it is missing and runs all the statements in `sql`. It returns void
// because the fatal `ASSERT_EQ` needs that; a failure there leaves this helper, not the calling
// test.
void run_sql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Where one case plants its files: the data root, a folder outside it holding one file the
// case must leave as it is, and the home folder whose Downloads take backups.
struct Places {
    // The test places `home` below `root`, while `outside` is a separate temporary folder.
    fs::path root, outside, home;
    fs::path secret() const { return outside / "secret.txt"; }
};

// One row of the table: `plant` prepares the disk, `command` is called with what `args` returns,
// and `after` may add checks of its own. A null `refusal` means that the command has to succeed.
struct Hostile {
    const char* what;
    std::function<void(const Places&)> plant;
    const char* command;
    std::function<Json(const Places&)> args;
    // A refusal holds this text; an answer that is not refused equals `answer`.
    const char* refusal;
    Json answer = nullptr;
    // What else must hold afterwards.
    std::function<void(const Places&)> after = {};
};

// Returns -1 when the database cannot be opened or the table cannot be queried, so an expected 0
// also proves that the table exists. The table name is joined into the SQL because SQLite cannot
// bind an identifier as a parameter.
int count_rows(const fs::path& file, const char* table) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW) {
            rows = sqlite3_column_int(query, 0);
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return rows;
}

TEST(HostileInput, EachIsRefusedOrAnsweredWithoutReachingOutsideTheDataRoot) {
    // Wraps arguments that do not depend on the folders. They are captured by value, since the
    // wrapper outlives the call that made it.
    const auto fixed = [](Json args) { return [args](const Places&) { return args; }; };
    const auto nothing = [](const Places&) {};
    // Each row gets fresh folders, so the order does not matter. The expected texts are fragments,
    // enough to tell which rule refused the input: a row refused for some other reason still
    // fails.
    const std::vector<Hostile> cases = {
        {"a pool nested far past the limit inside its string", nothing, "quill_pool_save",
         fixed({{"poolJson", R"({"examId":"toeic-lr","part":7,"questions":)" + nested(200'000) + "}"}}),
         "nests deeper than 256 levels"},
        {".quill as a link to a folder outside",
         [](const Places& at) { fs::create_directory_symlink(at.outside, at.root / ".quill"); }, "quill_fs_write_text",
         fixed({{"path", ".quill/learner/notes.md"}, {"content", "x"}, {"executable", false}}),
         "path outside .quill rejected"},
        {".quill as a link, for the pool database",
         [](const Places& at) { fs::create_directory_symlink(at.outside, at.root / ".quill"); }, "quill_pool_load",
         fixed({{"examId", "toeic-lr"}, {"part", 7}}), ".quill is a link; refused"},
        {"the pool database as a link to a file outside",
         [](const Places& at) {
             fs::create_directories(at.root / ".quill");
             fs::create_symlink(at.secret(), at.root / ".quill/content-bank.sqlite");
         },
         "quill_pool_save", fixed({{"poolJson", pool_text}}), "content-bank.sqlite is a link; refused"},
        {"the pool database as a dangling link",
         [](const Places& at) {
             fs::create_directories(at.root / ".quill");
             // The target does not exist, so opening the database through the link with leave to
             // create it would make `made.sqlite` outside. The listing after each case would show
             // that.
             fs::create_symlink(at.outside / "made.sqlite", at.root / ".quill/content-bank.sqlite");
         },
         "quill_pool_load", fixed({{"examId", "toeic-lr"}, {"part", 7}}), "content-bank.sqlite is a link; refused"},
        {"a trigger planted in the pool database",
         [](const Places& at) {
             fs::create_directories(at.root / ".quill");
             // `questions` is created along with the extra table and trigger, so that a save that
             // went ahead would have somewhere to insert and would fire the trigger.
             run_sql(at.root / ".quill/content-bank.sqlite",
                     "CREATE TABLE questions (id TEXT PRIMARY KEY, exam_id TEXT NOT NULL, part INTEGER NOT NULL,"
                     " stem TEXT NOT NULL, choices TEXT NOT NULL, answer TEXT NOT NULL, explanation TEXT,"
                     " used INTEGER NOT NULL DEFAULT 0, difficulty INTEGER, hint_tags TEXT, source_round TEXT,"
                     " quality_flag TEXT, created_at TEXT NOT NULL, skill TEXT);"
                     "CREATE TABLE planted (x); CREATE TRIGGER t AFTER INSERT ON questions"
                     " BEGIN INSERT INTO planted VALUES (1); END;");
         },
         "quill_pool_save", fixed({{"poolJson", pool_text}}), "damaged: it holds a table planted", nullptr,
         [](const Places& at) {
             // Both counts must be 0: a single inserted question would also have put a row into
             // `planted`. The refusal therefore has to come before the first insert.
             EXPECT_EQ(count_rows(at.root / ".quill/content-bank.sqlite", "planted"), 0);
             EXPECT_EQ(count_rows(at.root / ".quill/content-bank.sqlite", "questions"), 0);
         }},
        {"a hard link in .quill to a file outside, read",
         [](const Places& at) {
             fs::create_directories(at.root / ".quill");
             // A hard link has no target to resolve: the path truly lies in `.quill` yet shares
             // its content with the outside file. The number of links is what gives it away.
             fs::create_hard_link(at.secret(), at.root / ".quill/notes.md");
         },
         "quill_fs_read_text", fixed({{"path", ".quill/notes.md"}}), "more than one hard link refused"},
        {"a hard link in .quill to a file outside, appended to",
         [](const Places& at) {
             fs::create_directories(at.root / ".quill");
             fs::create_hard_link(at.secret(), at.root / ".quill/notes.md");
         },
         "quill_fs_append_text", fixed({{"path", ".quill/notes.md"}, {"content", "line\n"}}),
         "more than one hard link refused"},
        {"a file past the size bound",
         [](const Places& at) {
             fs::create_directories(at.root / ".quill");
             TempDataRoot::write(at.root / ".quill/huge.txt", "");
             // Growing the empty file sets its size without writing 33 MiB of data. That is
             // 34603008 bytes, against a bound of 33554432.
             fs::resize_file(at.root / ".quill/huge.txt", 33 * 1024 * 1024);
         },
         "quill_fs_read_text", fixed({{"path", ".quill/huge.txt"}}), "file larger than 32 MiB refused"},
        {"a text past the size bound", nothing, "quill_fs_append_text",
         fixed({{"path", ".quill/a.txt"}, {"content", std::string(33 * 1024 * 1024, 'x')}}),
         "text larger than 32 MiB refused"},
        {"a path past the length bound", nothing, "quill_fs_read_text",
         fixed({{"path", ".quill/" + std::string(8000, 'a')}}), "path longer than 4096 bytes rejected"},
        {"a backup name with a line feed", nothing, "quill_backup_export",
         fixed({{"fileName", "quillmere-vale-backup-20250304-05\n6.json"}, {"content", "{}"}}), "不正なファイル名です"},
        {"a backup name with a right-to-left override", nothing, "quill_backup_export",
         fixed({{"fileName", "quillmere-vale-backup-\u202e20250304-0506.json"}, {"content", "{}"}}),
         "不正なファイル名です"},
        {"a name that is not a backup's", nothing, "quill_backup_export",
         fixed({{"fileName", "notes.json"}, {"content", "{}"}}), "不正なファイル名です"},
        {"a backup's name over a file that is not a backup",
         [](const Places& at) {
             // The name fits the backup pattern but the content is not a backup, so the export
             // must refuse rather than replace it.
             TempDataRoot::write(at.home / "Downloads/quillmere-vale-backup-20250304-0506.json", "{\"mine\":1}");
         },
         "quill_backup_export", fixed({{"fileName", "quillmere-vale-backup-20250304-0506.json"}, {"content", "{}"}}),
         "同じ名前のファイルがダウンロードフォルダにあります", nullptr,
         [](const Places& at) {
             EXPECT_EQ(TempDataRoot::read(at.home / "Downloads/quillmere-vale-backup-20250304-0506.json"),
                       "{\"mine\":1}");
         }},
        {"a glob that backtracks on a long name",
         [](const Places& at) { TempDataRoot::write(at.root / ".quill" / std::string(200, 'a'), "x"); },
         "quill_artifact_latest_mtime", fixed({{"globs", {"**a**a**a**a**a**a**a**b"}}}), nullptr, nullptr},
    };

    // A failed `ASSERT` in the loop ends the whole test, so the rows after it do not run; the
    // trace names the row that was reached.
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.what);
        TempDataRoot data_root;
        testing::TempFolder outside;
        const Places places{data_root.root(), outside.path(), data_root.root() / "home"};
        TempDataRoot::write(places.secret(), "outside");
        // Set before the command runs, so that a backup export finds its Downloads folder inside
        // the test's folders and not in the real home.
        const testing::ScopedEnv home("HOME", places.home.string());
        // Comes after `secret.txt` has been written, because some rows link to that file and a
        // hard link needs an existing one.
        hostile.plant(places);

        runtime::Runtime runtime(1, 2);
        const auto handler = command_handler(runtime);
        const auto answer = testing::call_command(handler, hostile.command, hostile.args(places));
        if (hostile.refusal != nullptr) {
            ASSERT_FALSE(answer.ok) << answer.value;
            // The error holds more than the fragment, such as the path, so it is searched and not
            // compared.
            EXPECT_NE(answer.value.get<std::string>().find(hostile.refusal), std::string::npos) << answer.value;
        } else {
            ASSERT_TRUE(answer.ok) << answer.value;
            // Reached by the glob row, whose pattern ends in `b` while the planted name is 200
            // times `a`. Nothing matches, so the answer is null; a matcher that tried every split
            // would be stuck long before this.
            EXPECT_EQ(answer.value, hostile.answer);
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(outside.path())) left.push_back(entry.path().filename());
        // Checked for every row, refused or answered: one extra name means something was created
        // outside, and the next check catches a change made through a link.
        EXPECT_EQ(left, std::vector<std::string>{"secret.txt"});
        EXPECT_EQ(TempDataRoot::read(places.secret()), "outside");
        // An empty `std::function` tests false, so rows without extra checks skip the call.
        if (hostile.after) hostile.after(places);
    }
}

}  // namespace
}  // namespace quill::app
