#include "src/pool/pool_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/fs/posix_file.h"
#include "platform/fs/private_folders.h"
#include "platform/fs/system_error.h"
#include "src/data_root.h"

namespace quill::pool {

namespace {

constexpr const char* database_name = "content-bank.sqlite";

// hint_tags, source_round and quality_flag are reserved: created, never written or read.
// The index on created_at hands a load its rows in order (rowid breaks ties within it),
// where thousands of rows would otherwise be sorted on every load.
// skill came later and is added by the migration, so it is last in every database.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS questions (
  id TEXT PRIMARY KEY,
  exam_id TEXT NOT NULL,
  part INTEGER NOT NULL,
  stem TEXT NOT NULL,
  choices TEXT NOT NULL,
  answer TEXT NOT NULL,
  explanation TEXT,
  used INTEGER NOT NULL DEFAULT 0,
  difficulty INTEGER,
  hint_tags TEXT,
  source_round TEXT,
  quality_flag TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_questions_exam_part ON questions(exam_id, part);
CREATE INDEX IF NOT EXISTS idx_questions_exam_part_created ON questions(exam_id, part, created_at);
)sql";

// What the schema batch and the migration make, and nothing else: a trigger, a view or
// another table in the file was put there by someone else and may run anything on a save.
constexpr std::string_view own_schema_entries[][2] = {
    {"table", "questions"},
    {"index", "sqlite_autoindex_questions_1"},
    {"index", "idx_questions_exam_part"},
    {"index", "idx_questions_exam_part_created"},
};

std::expected<void, std::string> holds_only_own_schema(sqlite::Connection& db) {
    auto entries = db.prepare("SELECT type, name FROM sqlite_schema");
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (;;) {
        const auto has_row = entries->step();
        if (!has_row) return std::unexpected(has_row.error());
        if (!*has_row) return {};
        const auto type = entries->text(0);
        const auto name = entries->text(1);
        if (!type || !name) return std::unexpected("the schema is damaged");
        const bool own = std::ranges::any_of(own_schema_entries,
                                             [&](const auto& entry) { return entry[0] == *type && entry[1] == *name; });
        if (!own)
            return std::unexpected("the database is damaged: it holds a " + std::string(*type) + " " +
                                   std::string(*name) + " this application never made");
    }
}

// The database's folder and file, opened without following a link in `.quill/`: the data
// root itself may lie behind links the learner made, but nothing below it leads elsewhere.
// The descriptors are kept so that the file the library then opens by name can be checked to
// be the same.
struct CheckedDatabase {
    quill::fs::FileHandle folder;
    quill::fs::FileHandle file;
    std::filesystem::path path;
};

std::expected<CheckedDatabase, std::string> open_checked(const std::filesystem::path& root) {
    using quill::fs::FileHandle;
    using quill::fs::system_error_text;
    if (const auto error = quill::fs::create_private_folders(root / ".quill")) {
        return std::unexpected("mkdir .quill failed: " + error.message());
    }
    auto root_folder = FileHandle::open(root, O_RDONLY | O_DIRECTORY);
    if (!root_folder) return std::unexpected("mkdir .quill failed: " + system_error_text(root_folder.error()));
    auto folder = FileHandle::open_at(*root_folder, ".quill", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!folder) {
        // With O_NOFOLLOW a link is refused as a loop, or, asked for a folder, as not one.
        const bool link = folder.error() == ELOOP || folder.error() == ENOTDIR;
        return std::unexpected(link ? std::string("mkdir .quill failed: .quill is a link; refused")
                                    : "mkdir .quill failed: " + system_error_text(folder.error()));
    }
    // SQLite makes a new file readable by everyone; made here first, the file and its
    // journals keep the owner's mode.
    auto file = FileHandle::open_at(*folder, database_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK,
                                    quill::fs::private_file_mode);
    if (!file) {
        return std::unexpected(file.error() == ELOOP
                                   ? std::string("sqlite open failed: ") + database_name + " is a link; refused"
                                   : "sqlite open failed: " + system_error_text(file.error()));
    }
    struct stat info {};
    if (::fstat(file->fd(), &info) != 0) return std::unexpected("sqlite open failed: " + system_error_text(errno));
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(std::string("sqlite open failed: ") + database_name + " is not a regular file");
    }
    if (info.st_nlink != 1) {
        return std::unexpected(std::string("sqlite open failed: ") + database_name + " has other hard links; refused");
    }
    // The folder by the name the kernel knows it under, with every link above it resolved.
    std::error_code error;
    const auto real_folder = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folder->fd()), error);
    if (error) return std::unexpected("sqlite open failed: " + error.message());
    return CheckedDatabase{std::move(*folder), std::move(*file), real_folder / database_name};
}

bool same_file(int fd, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

std::expected<bool, std::string> has_skill_column(sqlite::Connection& db) {
    auto check = db.prepare("SELECT 1 FROM pragma_table_info('questions') WHERE name = 'skill'");
    if (!check) return std::unexpected(std::move(check.error()));
    return check->step();
}

}  // namespace

std::expected<sqlite::Connection, std::string> pool_db() {
    const auto root = app::project_root();
    if (!root) return std::unexpected(root.error());

    auto opened = [&]() -> std::expected<sqlite::Connection, std::string> {
        // The descriptors close before any statement runs: closing a second descriptor of the
        // file would drop the library's locks on it.
        const auto checked = open_checked(*root);
        if (!checked) return std::unexpected(checked.error());
        auto db = sqlite::Connection::open(checked->path);
        if (!db) return std::unexpected("sqlite open failed: " + db.error());
        if (!same_file(checked->file.fd(), checked->path) ||
            !same_file(checked->folder.fd(), checked->path.parent_path())) {
            return std::unexpected("sqlite open failed: the database was replaced while it was opened");
        }
        return db;
    }();
    if (!opened) return std::unexpected(opened.error());
    auto& db = opened;

    if (auto own = holds_only_own_schema(*db); !own) return std::unexpected("sqlite schema failed: " + own.error());
    // A damaged file fails here, before anything is written to it.
    if (auto created = db->execute(schema); !created) {
        return std::unexpected("sqlite schema failed: " + created.error());
    }
    const auto has_skill = has_skill_column(*db);
    if (!has_skill) return std::unexpected("sqlite schema check failed: " + has_skill.error());
    if (!*has_skill) {
        if (auto added = db->execute("ALTER TABLE questions ADD COLUMN skill TEXT"); !added) {
            return std::unexpected("sqlite add skill failed: " + added.error());
        }
    }
    // Readers never wait for a writer, and a save reaches the disk as one appended log.
    if (auto logged = db->execute("PRAGMA journal_mode=WAL"); !logged) {
        return std::unexpected("sqlite journal mode failed: " + logged.error());
    }
    // In the log's mode a save then waits for the disk only at checkpoints; a crash can lose
    // at most the last saves, never the file.
    if (auto tuned = db->execute("PRAGMA synchronous=NORMAL"); !tuned) {
        return std::unexpected("sqlite settings failed: " + tuned.error());
    }
    return std::move(*db);
}

}  // namespace quill::pool
