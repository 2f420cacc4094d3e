#include "src/pool/pool_commands.h"

#include <chrono>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs/utf8.h"
#include "platform/shell/json_reader.h"
#include "src/pool/pool_db.h"

namespace quill::pool {

using Json = nlohmann::json;

namespace {

constexpr std::string_view load_query =
    "SELECT id, part, stem, choices, answer, explanation, used, difficulty, skill FROM questions "
    "WHERE exam_id = ?1 AND part = ?2 ORDER BY created_at, rowid";

constexpr std::string_view upsert_statement =
    "INSERT INTO questions (id, exam_id, part, stem, choices, answer, explanation, used, difficulty, skill, "
    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
    "ON CONFLICT(id) DO UPDATE SET used = excluded.used, stem = excluded.stem, choices = excluded.choices, "
    "answer = excluded.answer, explanation = excluded.explanation, "
    "difficulty = COALESCE(excluded.difficulty, questions.difficulty), "
    "skill = COALESCE(excluded.skill, questions.skill)";

constexpr std::string_view remove_statement = "DELETE FROM questions WHERE id = ?1 AND exam_id = ?2 AND part = ?3";

std::optional<std::int64_t> whole_number(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    return std::nullopt;
}

std::optional<std::string> text_field(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::int64_t> whole_field(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    return whole_number(*found);
}

std::vector<std::string> text_elements(const Json& pool, const char* key) {
    std::vector<std::string> texts;
    const auto found = pool.find(key);
    if (found == pool.end() || !found->is_array()) return texts;
    for (const Json& element : *found) {
        if (element.is_string()) texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Milliseconds since the epoch as decimal text, "0" for a clock set before it.
std::string now_millis_text() {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::to_string(millis < 0 ? 0 : millis);
}

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The load writes its JSON text directly: a pool of thousands of questions would otherwise be
// built as a tree only to be written out again. The output is what the JSON writer gives for
// the same values: compact, keys in alphabetical order.
class JsonWriter {
public:
    std::string text;

    void raw(std::string_view part) { text.append(part); }

    void string(std::string_view value) {
        if (!fs::is_valid_utf8(value)) {
            raw(compact(Json(std::string(value))));
            return;
        }
        static constexpr char hex[] = "0123456789abcdef";
        text.push_back('"');
        // Runs of characters that need no escape are copied whole, not byte by byte.
        std::size_t run = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
            text.append(value.substr(run, i - run));
            run = i + 1;
            switch (c) {
                case '"': raw("\\\""); break;
                case '\\': raw("\\\\"); break;
                case '\b': raw("\\b"); break;
                case '\f': raw("\\f"); break;
                case '\n': raw("\\n"); break;
                case '\r': raw("\\r"); break;
                case '\t': raw("\\t"); break;
                default:
                    raw("\\u00");
                    text.push_back(hex[(c >> 4) & 0xf]);
                    text.push_back(hex[c & 0xf]);
            }
        }
        text.append(value.substr(run));
        text.push_back('"');
    }

    void key(std::string_view name) {
        string(name);
        text.push_back(':');
    }
};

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
    if (shell::read_json(*choices)) {
        out.raw(*choices);
    } else {
        const Json parsed_choices = Json::parse(*choices, nullptr, false);
        out.raw(parsed_choices.is_discarded() ? "[]" : compact(parsed_choices));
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
    return *used != 0 ? std::optional<std::string>(std::move(*id)) : std::nullopt;
}

// One statement serves every question of a save, reset between them.
std::expected<void, std::string> upsert(sqlite::Statement& statement, const Json& question, const std::string& exam_id,
                                        std::int64_t part, bool used, const std::string& created_at) {
    statement.reset();
    const auto choices = question.find("choices");
    const std::string choices_text = choices == question.end() ? "null" : compact(*choices);
    const std::string stem = text_field(question, "stem").value_or("");
    const std::string answer = text_field(question, "answer").value_or("");
    const std::expected<void, std::string> bound[] = {
        statement.bind(1, std::string_view(question["id"].get_ref<const std::string&>())),
        statement.bind(2, std::string_view(exam_id)),
        statement.bind(3, part),
        statement.bind(4, std::string_view(stem)),
        statement.bind(5, std::string_view(choices_text)),
        statement.bind(6, std::string_view(answer)),
        statement.bind(7, text_field(question, "explanation")),
        statement.bind(8, std::int64_t{used ? 1 : 0}),
        statement.bind(9, whole_field(question, "difficulty")),
        statement.bind(10, text_field(question, "skill")),
        statement.bind(11, std::string_view(created_at)),
    };
    for (const auto& result : bound) {
        if (!result) return std::unexpected(result.error());
    }
    if (auto stepped = statement.step(); !stepped) return std::unexpected(stepped.error());
    return {};
}

std::expected<void, std::string> remove(sqlite::Connection& db, const std::vector<std::string>& ids,
                                        const std::string& exam_id, std::int64_t part) {
    if (ids.empty()) return {};
    auto statement = db.prepare(remove_statement);
    if (!statement) return std::unexpected(statement.error());
    for (const std::string& id : ids) {
        statement->reset();
        for (const auto& result : {statement->bind(1, std::string_view(id)),
                                   statement->bind(2, std::string_view(exam_id)), statement->bind(3, part)}) {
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
    // The library's parser reads what the fast reader leaves, and words the failures.
    Json pool;
    if (auto read = shell::read_json(pool_json)) {
        pool = std::move(*read);
    } else {
        try {
            pool = Json::parse(pool_json);
        } catch (const Json::parse_error& failure) {
            return std::unexpected(std::string("pool JSON parse failed: ") + failure.what());
        }
    }
    if (!pool.is_object()) return std::unexpected("examId 欠落");
    const auto exam_id = text_field(pool, "examId");
    if (!exam_id) return std::unexpected("examId 欠落");
    const auto part = whole_field(pool, "part");
    if (!part) return std::unexpected("part 欠落");

    const std::vector<std::string> used_list = text_elements(pool, "usedIds");
    const std::unordered_set<std::string> used(used_list.begin(), used_list.end());
    const std::vector<std::string> removed = text_elements(pool, "removeIds");
    const auto questions = pool.find("questions");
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
    if (questions != pool.end() && questions->is_array() && !questions->empty()) {
        auto statement = db->prepare(upsert_statement);
        if (!statement) return abandon(*db, "sqlite upsert failed: " + statement.error());
        for (const Json& question : *questions) {
            if (!question.is_object() || !question.contains("id") || !question["id"].is_string()) {
                return abandon(*db, "question.id 欠落");
            }
            const bool is_used = used.contains(question["id"].get<std::string>());
            if (auto stored = upsert(*statement, question, *exam_id, *part, is_used, created_at); !stored) {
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
