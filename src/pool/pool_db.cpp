#include "src/pool/pool_db.h"

#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <system_error>

#include "platform/fs/private_folders.h"
#include "src/data_root.h"

namespace quill::pool {

namespace {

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

std::expected<bool, std::string> has_skill_column(sqlite::Connection& db) {
    auto check = db.prepare("SELECT 1 FROM pragma_table_info('questions') WHERE name = 'skill'");
    if (!check) return std::unexpected(std::move(check.error()));
    return check->step();
}

}  // namespace

std::expected<sqlite::Connection, std::string> pool_db() {
    const auto root = app::project_root();
    if (!root) return std::unexpected(root.error());

    const std::filesystem::path folder = *root / ".quill";
    if (const auto error = fs::create_private_folders(folder)) {
        return std::unexpected("mkdir .quill failed: " + error.message());
    }

    // SQLite makes a new file readable by everyone; made first, the file and its journals keep
    // the owner's mode.
    const auto file = folder / "content-bank.sqlite";
    if (const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, fs::private_file_mode); fd >= 0) {
        ::close(fd);
    }
    auto db = sqlite::Connection::open(file);
    if (!db) return std::unexpected("sqlite open failed: " + db.error());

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
