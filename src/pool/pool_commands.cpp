#include "src/pool/pool_commands.h"

#include <chrono>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/text/outside_json.h"
#include "src/pool/json_spans.h"
#include "src/pool/json_writer.h"
#include "src/pool/pool_db.h"
#include "src/pool/pool_text.h"

namespace quill::pool {

using Json = nlohmann::json;

namespace {

constexpr std::string_view load_query =
    "SELECT id, part, stem, choices, answer, explanation, used, difficulty, skill FROM questions "
    "WHERE exam_id = ?1 AND part = ?2 ORDER BY created_at, rowid";

// A row whose every column already holds what the save brings is left alone, so that a
// re-save of an unchanged pool writes no page.
constexpr std::string_view upsert_statement =
    "INSERT INTO questions (id, exam_id, part, stem, choices, answer, explanation, used, difficulty, skill, "
    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
    "ON CONFLICT(id) DO UPDATE SET used = excluded.used, stem = excluded.stem, choices = excluded.choices, "
    "answer = excluded.answer, explanation = excluded.explanation, "
    "difficulty = COALESCE(excluded.difficulty, questions.difficulty), "
    "skill = COALESCE(excluded.skill, questions.skill) "
    "WHERE used IS NOT excluded.used OR stem IS NOT excluded.stem OR choices IS NOT excluded.choices "
    "OR answer IS NOT excluded.answer OR explanation IS NOT excluded.explanation "
    "OR difficulty IS NOT COALESCE(excluded.difficulty, questions.difficulty) "
    "OR skill IS NOT COALESCE(excluded.skill, questions.skill)";

constexpr std::string_view stored_query =
    "SELECT id, used, stem, choices, answer, explanation, difficulty, skill FROM questions "
    "WHERE exam_id = ?1 AND part = ?2";

constexpr std::string_view remove_statement = "DELETE FROM questions WHERE id = ?1 AND exam_id = ?2 AND part = ?3";

// Ids are looked up by the views a save reads, without copying each into a string.
struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using IdSet = std::unordered_set<std::string, IdHash, std::equal_to<>>;

// A stored question as a save compares it with what it brings.
struct StoredRow {
    std::int64_t used = 0;
    std::string stem, choices, answer;
    std::optional<std::string> explanation, skill;
    std::optional<std::int64_t> difficulty;
};
using StoredRows = std::unordered_map<std::string, StoredRow, IdHash, std::equal_to<>>;

// Milliseconds since the epoch as decimal text, "0" for a clock set before it.
std::string now_millis_text() {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::to_string(millis < 0 ? 0 : millis);
}

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Appends one question object; answers its id when it is marked used.
std::expected<std::optional<std::string>, std::string> write_question(const sqlite::Statement& row, JsonWriter& out) {
    auto id = row.text(0);
    if (!id) return std::unexpected(id.error());
    auto part = row.integer(1);
    if (!part) return std::unexpected(part.error());
    auto stem = row.text(2);
    if (!stem) return std::unexpected(stem.error());
    auto choices = row.text(3);
    if (!choices) return std::unexpected(choices.error());
    auto answer = row.text(4);
    if (!answer) return std::unexpected(answer.error());
    auto explanation = row.optional_text(5);
    if (!explanation) return std::unexpected(explanation.error());
    auto used = row.integer(6);
    if (!used) return std::unexpected(used.error());
    auto difficulty = row.optional_integer(7);
    if (!difficulty) return std::unexpected(difficulty.error());
    auto skill = row.optional_text(8);
    if (!skill) return std::unexpected(skill.error());

    out.raw("{");
    out.key("answer");
    out.string(*answer);
    out.raw(",");
    out.key("choices");
    // The save stored the choices as compact JSON text: text the reader takes goes out as it
    // is, anything else as the library reads it, or as no choices at all.
    if (text::is_json(*choices)) {
        out.raw(*choices);
    } else {
        const auto parsed_choices = text::parse_outside_json(*choices);
        out.raw(parsed_choices ? compact(*parsed_choices) : "[]");
    }
    if (*difficulty) {
        out.raw(",");
        out.key("difficulty");
        out.raw(std::to_string(**difficulty));
    }
    if (*explanation) {
        out.raw(",");
        out.key("explanation");
        out.string(**explanation);
    }
    out.raw(",");
    out.key("id");
    out.string(*id);
    out.raw(",");
    out.key("part");
    out.raw(std::to_string(*part));
    if (*skill) {
        out.raw(",");
        out.key("skill");
        out.string(**skill);
    }
    out.raw(",");
    out.key("stem");
    out.string(*stem);
    out.raw("}");
    return *used != 0 ? std::optional<std::string>(*id) : std::nullopt;
}

// The pool's stored questions by id, read in one pass: a save then skips the questions it
// would not change without a lookup of its own for each. A row with a column of another type
// than a save writes is left out, and so always written again.
std::expected<StoredRows, std::string> stored_rows(sqlite::Connection& db, std::string_view exam_id,
                                                   std::int64_t part) {
    auto query = db.prepare(stored_query);
    if (!query) return std::unexpected(query.error());
    for (const auto& result : {query->bind(1, exam_id), query->bind(2, part)}) {
        if (!result) return std::unexpected(result.error());
    }
    StoredRows rows;
    for (;;) {
        const auto has_row = query->step();
        if (!has_row) return std::unexpected(has_row.error());
        if (!*has_row) return rows;
        const auto id = query->text(0);
        const auto used = query->integer(1);
        const auto stem = query->text(2);
        const auto choices = query->text(3);
        const auto answer = query->text(4);
        const auto explanation = query->optional_text(5);
        const auto difficulty = query->optional_integer(6);
        const auto skill = query->optional_text(7);
        if (!id || !used || !stem || !choices || !answer || !explanation || !difficulty || !skill) continue;
        rows.emplace(std::string(*id),
                     StoredRow{
                         .used = *used,
                         .stem = std::string(*stem),
                         .choices = std::string(*choices),
                         .answer = std::string(*answer),
                         .explanation = *explanation ? std::optional<std::string>(**explanation) : std::nullopt,
                         .skill = *skill ? std::optional<std::string>(**skill) : std::nullopt,
                         .difficulty = *difficulty,
                     });
    }
}

// Whether the upsert would leave the stored row as it is: a save keeps a stored difficulty
// and skill where it brings none.
bool unchanged(const StoredRow& stored, const QuestionRow& question, bool used) {
    return stored.used == (used ? 1 : 0) && stored.stem == question.stem && stored.choices == question.choices &&
           stored.answer == question.answer && stored.explanation == question.explanation &&
           (!question.difficulty || question.difficulty == stored.difficulty) &&
           (!question.skill || question.skill == stored.skill);
}

// One statement serves every question of a save. It is reset once the row is stored, before
// the next question's texts replace this one's.
std::expected<void, std::string> upsert(sqlite::Statement& statement, const QuestionRow& question,
                                        std::string_view exam_id, std::int64_t part, bool used,
                                        std::string_view created_at) {
    const std::expected<void, std::string> bound[] = {
        statement.bind(1, question.id),
        statement.bind(2, exam_id),
        statement.bind(3, part),
        statement.bind(4, question.stem),
        statement.bind(5, question.choices),
        statement.bind(6, question.answer),
        statement.bind(7, question.explanation),
        statement.bind(8, std::int64_t{used ? 1 : 0}),
        statement.bind(9, question.difficulty),
        statement.bind(10, question.skill),
        statement.bind(11, created_at),
    };
    for (const auto& result : bound) {
        if (!result) return std::unexpected(result.error());
    }
    const auto stepped = statement.step();
    statement.reset();
    if (!stepped) return std::unexpected(stepped.error());
    return {};
}

std::expected<void, std::string> remove(sqlite::Connection& db, const std::vector<std::string>& ids,
                                        std::string_view exam_id, std::int64_t part) {
    if (ids.empty()) return {};
    auto statement = db.prepare(remove_statement);
    if (!statement) return std::unexpected(statement.error());
    for (const std::string& id : ids) {
        statement->reset();
        for (const auto& result :
             {statement->bind(1, std::string_view(id)), statement->bind(2, exam_id), statement->bind(3, part)}) {
            if (!result) return std::unexpected(result.error());
        }
        if (auto stepped = statement->step(); !stepped) return std::unexpected(stepped.error());
    }
    return {};
}

// Ends a failed save: the transaction is rolled back so that nothing of it remains.
std::unexpected<std::string> abandon(sqlite::Connection& db, std::string error) {
    if (db.in_transaction()) (void)db.execute("ROLLBACK");
    return std::unexpected(std::move(error));
}

}  // namespace

std::expected<std::string, std::string> pool_load(const std::string& exam_id, std::int64_t part) {
    auto db = pool_db();
    if (!db) return std::unexpected(db.error());

    auto query = db->prepare(load_query);
    if (!query) return std::unexpected("sqlite prepare failed: " + query.error());
    for (const auto& result : {query->bind(1, std::string_view(exam_id)), query->bind(2, part)}) {
        if (!result) return std::unexpected("sqlite query failed: " + result.error());
    }

    JsonWriter out;
    out.raw("{");
    out.key("examId");
    out.string(exam_id);
    out.raw(",");
    out.key("part");
    out.raw(std::to_string(part));
    out.raw(",");
    out.key("questions");
    out.raw("[");
    std::vector<std::string> used_ids;
    for (bool first = true;; first = false) {
        const auto has_row = query->step();
        if (!has_row) return std::unexpected("sqlite row failed: " + has_row.error());
        if (!*has_row) break;
        if (!first) out.raw(",");
        auto used = write_question(*query, out);
        if (!used) return std::unexpected("sqlite row failed: " + used.error());
        if (*used) used_ids.push_back(std::move(**used));
    }
    out.raw("],");
    out.key("usedIds");
    out.raw("[");
    for (std::size_t i = 0; i < used_ids.size(); ++i) {
        if (i > 0) out.raw(",");
        out.string(used_ids[i]);
    }
    out.raw("]}");
    return std::move(out.text);
}

std::expected<void, std::string> pool_save(const std::string& pool_json) {
    if (pool_json.size() > max_pool_json_bytes) {
        return std::unexpected("pool JSON larger than " + std::to_string(max_pool_json_bytes / (1024 * 1024)) +
                               " MiB refused");
    }
    // The fast reader checks the text without building it; the library's parser reads what it
    // leaves, and words the failures. What the library reads is written out again compactly,
    // so that one walk of the text serves both.
    std::string library_text;
    std::string_view text = pool_json;
    if (!text::is_json(text)) {
        auto parsed = text::parse_outside_json(pool_json);
        if (!parsed) return std::unexpected("pool JSON parse failed: " + parsed.error());
        library_text = compact(*parsed);
        text = library_text;
    }
    std::size_t at = 0;
    const std::string_view pool = json_spans::next_value(text, at);
    if (!json_spans::is_object(pool)) return std::unexpected("examId 欠落");
    const PoolMembers members = pool_members(pool);
    std::string exam_id_scratch;
    const auto exam_id = text_member(members.exam_id, exam_id_scratch);
    if (!exam_id) return std::unexpected("examId 欠落");
    const auto part = whole_member(members.part);
    if (!part) return std::unexpected("part 欠落");

    const std::vector<std::string> used_list = text_elements(members.used_ids);
    const IdSet used(used_list.begin(), used_list.end());
    const std::vector<std::string> removed = text_elements(members.remove_ids);
    const std::string created_at = now_millis_text();

    // The checks above come first, so a refused pool never creates the database file.
    auto db = pool_db();
    if (!db) return std::unexpected(db.error());

    if (auto begun = db->execute("BEGIN DEFERRED"); !begun) {
        return std::unexpected("sqlite tx failed: " + begun.error());
    }
    if (auto gone = remove(*db, removed, *exam_id, *part); !gone) {
        return abandon(*db, "sqlite delete failed: " + gone.error());
    }
    if (members.questions && json_spans::is_array(*members.questions)) {
        auto present = stored_rows(*db, *exam_id, *part);
        if (!present) return abandon(*db, "sqlite upsert failed: " + present.error());
        QuestionReader reader;
        std::optional<sqlite::Statement> statement;
        json_spans::Items elements(*members.questions);
        while (const auto element = elements.next()) {
            if (!statement) {
                auto prepared = db->prepare(upsert_statement);
                if (!prepared) return abandon(*db, "sqlite upsert failed: " + prepared.error());
                statement = std::move(*prepared);
            }
            const auto question = reader.read(*element);
            if (!question) return abandon(*db, "question.id 欠落");
            const bool is_used = used.contains(question->id);
            // A question given twice is compared only once: after that the row may hold its
            // first values, and the upsert decides.
            if (const auto found = present->find(question->id); found != present->end()) {
                const bool same = unchanged(found->second, *question, is_used);
                present->erase(found);
                if (same) continue;
            }
            if (auto stored = upsert(*statement, *question, *exam_id, *part, is_used, created_at); !stored) {
                return abandon(*db, "sqlite upsert failed: " + stored.error());
            }
        }
    }
    if (auto committed = db->execute("COMMIT"); !committed) {
        return abandon(*db, "sqlite commit failed: " + committed.error());
    }
    return {};
}

}  // namespace quill::pool
