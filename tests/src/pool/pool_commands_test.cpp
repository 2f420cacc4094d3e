// The pool database through its two commands, against a throw-away data root.

#include "src/pool/pool_commands.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "../files/temp_data_root.h"

namespace quill::pool {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::TempDataRoot;

// A complete part 5 question. Members in `extra` replace those of the same name and add the rest,
// so question("q1", {{"stem", "new"}}) differs from the default in its stem alone.
Json question(const std::string& id, Json extra = Json::object()) {
    Json q = {{"id", id},
              {"part", 5},
              {"stem", "The meeting ___ at noon."},
              {"choices", {{{"key", "A"}, {"text", "starts"}}, {{"key", "B"}, {"text", "start"}}}},
              {"answer", "A"}};
    q.update(extra);
    return q;
}

// Builds the text a save takes. It has no removeIds; a test that needs them parses this text and
// adds the list.
std::string pool_text(const Json& questions, const Json& used = Json::array(), int part = 5) {
    return Json{{"examId", "toeic-lr"}, {"part", part}, {"questions", questions}, {"usedIds", used}}.dump();
}

// Each test gets a fresh fixture object and with it a new, empty data root. Loading creates the
// database file, so a check that no file exists has to run before the first load.
class PoolDatabase : public ::testing::Test {
protected:
    // A failed load is recorded without stopping the test and gives a null value. The error is
    // read only when the check fails, as an expected that holds a value has none.
    Json load(int part = 5) {
        auto text = pool_load("toeic-lr", part);
        EXPECT_TRUE(text) << text.error();
        return text ? Json::parse(*text) : Json();
    }
    // Keeps the loader's order, so comparing the result checks order as well as membership.
    std::vector<std::string> ids(int part = 5) {
        std::vector<std::string> found;
        const Json pool = load(part);
        for (const Json& q : pool["questions"]) found.push_back(q["id"]);
        return found;
    }
    // Direct SQL for the states the commands cannot produce themselves.
    void sql(const std::string& statement) {
        // Works on a connection of its own and closes it before the final check, so that a failing
        // statement leaves no open handle. The message is copied before it is freed; freeing null
        // does nothing.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int code = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &message);
        const std::string text = message != nullptr ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(code, SQLITE_OK) << text;
    }
    fs::path database() const { return root_.root() / ".quill/content-bank.sqlite"; }

    TempDataRoot root_;
};

TEST_F(PoolDatabase, AnEmptyPoolLoadsAsEmptyArraysAndCreatesTheDatabase) {
    // Compares the raw text, which also fixes the key order and that empty lists are written as []
    // and not null. A load alone is enough to create the file.
    EXPECT_EQ(pool_load("toeic-lr", 6).value(), R"({"examId":"toeic-lr","part":6,"questions":[],"usedIds":[]})");
    EXPECT_TRUE(fs::exists(database()));
}

TEST_F(PoolDatabase, RoundTripsQuestionsWithAlphabeticalKeysAndUsedIds) {
    const Json full = question(
        "q1", {{"explanation", "主語は三人称単数"}, {"difficulty", 2}, {"skill", "verb-form"}, {"ignored", true}});
    const Json bare = Json{{"id", "q2"}};  // no stem, choices or answer
    // Neither an unknown used id nor a number in the list fails the save; they just do not come
    // back. In the expected text the member "ignored" is gone, and the bare question has gained
    // empty strings for stem and answer, null for choices and the pool's part.
    ASSERT_TRUE(pool_save(pool_text(Json::array({full, bare}), {"q2", "nowhere", 7})));

    EXPECT_EQ(pool_load("toeic-lr", 5).value(),
              R"({"examId":"toeic-lr","part":5,"questions":[)"
              R"({"answer":"A","choices":[{"key":"A","text":"starts"},{"key":"B","text":"start"}],)"
              R"("difficulty":2,"explanation":"主語は三人称単数","id":"q1","part":5,"skill":"verb-form",)"
              R"("stem":"The meeting ___ at noon."},)"
              R"({"answer":"","choices":null,"id":"q2","part":5,"stem":""}],"usedIds":["q2"]})");
}

TEST_F(PoolDatabase, APoolIsStoredByItsValuesHoweverItsTextIsSpelled) {
    // Space, escaped keys, keys given twice, lists after the questions, choices to be rewritten.
    const std::string spelled =
        R"( { "part" : 5 , "usedIds" : [ "q\u0031" ] , "questions" : [ { "\u0069d" : "q0" , "id" : "q1" ,)"
        R"( "stem" : "a\/b" , "choices" : [ { "text" : "x" , "key" : "A" , "key" : "B" } , 1.50 , -0 , 1e2 ] ,)"
        R"( "difficulty" : 2 , "difficulty" : 3 , "answer" : "A" } ] , "examId" : "toeic-lr" } )";
    // Escapes are resolved and the last of two equal keys wins at each depth: id q1 over q0,
    // difficulty 3 over 2, choice key B over A. Inside choices the numbers are rewritten as well:
    // 1.50 becomes 1.5, -0 becomes 0 and 1e2 becomes 100.0.
    const std::string stored =
        R"({"examId":"toeic-lr","part":5,"questions":[{"answer":"A","choices":[{"key":"B","text":"x"},1.5,0,100.0],)"
        R"("difficulty":3,"id":"q1","part":5,"stem":"a/b"}],"usedIds":["q1"]})";
    // The second spelling is one the library reads for the fast reader.
    for (const std::string& text : {spelled, "\xef\xbb\xbf" + spelled}) {
        // The second round starts with a byte order mark and saves over the row of the first, so
        // both spellings must lead to the same stored text.
        ASSERT_TRUE(pool_save(text));
        EXPECT_EQ(pool_load("toeic-lr", 5).value(), stored) << text;
    }
}

TEST_F(PoolDatabase, TextsComeBackEscapedAsTheJsonWriterWritesThem) {
    // Mixes quotes, a backslash, control bytes, DEL and multi-byte characters, which need
    // different treatment when written.
    const std::string awkward = "He said \"hi\" \\ twice\n\t\x01\x1f\x7f 日本語 ✓";
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("q\"1", {{"stem", awkward}, {"explanation", awkward}})}))));
    const std::string text = pool_load("toeic-lr", 5).value();
    const Json pool = Json::parse(text);
    EXPECT_EQ(pool["questions"][0]["stem"], awkward);
    EXPECT_EQ(pool["questions"][0]["id"], "q\"1");
    EXPECT_EQ(text, pool.dump());
}

TEST_F(PoolDatabase, QuestionsComeBackInTheOrderTheyWereFirstStored) {
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("z"), question("a"), question("m")}))));
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("b"), question("a")}))));
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("c")}))));
    // The first save gives z, a, m. The second adds b at the end while a, already stored, keeps
    // its second place, and the third adds c. Questions left out of a later save stay.
    EXPECT_EQ(ids(), (std::vector<std::string>{"z", "a", "m", "b", "c"}));
}

TEST_F(PoolDatabase, ASaveUpdatesStoredQuestionsButNeverTheirPlaceOrRows) {
    ASSERT_TRUE(pool_save(pool_text(
        Json::array({question("q1", {{"explanation", "旧"}, {"difficulty", 3}, {"skill", "s"}}), question("q2")}),
        {"q1", "q2"})));
    // Saved again without difficulty, skill and explanation, under part 6, with q2 left out.
    ASSERT_TRUE(
        pool_save(pool_text(Json::array({question("q1", {{"stem", "new"}, {"difficulty", 2.5}})}), Json::array(), 6)));

    // Loads part 5 although the second save said part 6: q1 keeps the part it was first stored
    // under, and so part 6 stays empty.
    const Json pool = load();
    ASSERT_EQ(pool["questions"].size(), 2u);
    const Json& q1 = pool["questions"][0];
    EXPECT_EQ(q1["stem"], "new");
    EXPECT_EQ(q1["part"], 5);
    // 2.5 is not an integer, so it counts as no difficulty and the stored 3 remains. A missing
    // skill is kept in the same way, whereas a missing explanation is cleared.
    EXPECT_EQ(q1["difficulty"], 3);
    EXPECT_EQ(q1["skill"], "s");
    EXPECT_FALSE(q1.contains("explanation"));
    // q1 was in the second save but not in its used list, so its flag is cleared. q2 was not in
    // that save at all and keeps its flag.
    EXPECT_EQ(pool["usedIds"], Json::array({"q2"}));
    EXPECT_EQ(load(6)["questions"], Json::array());
}

TEST_F(PoolDatabase, ASaveWritesOnlyTheRowsItChanges) {
    const Json q1 = question("q1", {{"explanation", "旧"}, {"difficulty", 3}, {"skill", "s"}});
    ASSERT_TRUE(pool_save(pool_text(Json::array({q1, question("q2"), question("q3")}), {"q2"})));
    const Json stored = load();
    // A connection of its own sees the file's version move only when another one writes to it.
    sqlite3* watcher = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &watcher), SQLITE_OK);
    // data_version values can be compared only within one connection, so the watcher stays open
    // throughout. Finalizing the query ends its read, which leaves the saves free to write.
    const auto version = [watcher] {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(watcher, "PRAGMA data_version", -1, &query, nullptr);
        sqlite3_step(query);
        const auto value = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
        return value;
    };
    // Taken after the first save, so a later difference can come only from the saves below.
    const auto before = version();

    // The same pool again, and without the difficulty and skill a save never clears.
    Json bare_q1 = q1;
    // The explanation must stay in this copy, because leaving it out would clear the stored one
    // and count as a change.
    bare_q1.erase("difficulty");
    bare_q1.erase("skill");
    for (const Json& again : {q1, bare_q1}) {
        ASSERT_TRUE(pool_save(pool_text(Json::array({again, question("q2"), question("q3")}), {"q2"})));
        // An unchanged version shows that nothing was written; comparing the loaded pool alone
        // would not reveal a row rewritten with the same values.
        EXPECT_EQ(version(), before) << again;
        EXPECT_EQ(load(), stored);
    }

    // A used flag set, one cleared, new choices and a dropped explanation are all written.
    Json changed_q1 = q1;
    changed_q1["choices"] = Json::array({{{"key", "A"}, {"text", "began"}}});
    Json plain_q2 = question("q2", {{"explanation", "新"}});
    // Changes all three rows: q1 gets new choices, q2 gains an explanation and loses its used
    // flag, and q3 becomes used.
    ASSERT_TRUE(pool_save(pool_text(Json::array({changed_q1, plain_q2, question("q3")}), {"q3"})));
    EXPECT_NE(version(), before);
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("q1")}), {"q3"})));
    sqlite3_close(watcher);
    const Json pool = load();
    EXPECT_EQ(pool["usedIds"], Json::array({"q3"}));
    // The last save left out q1's explanation, difficulty and skill. The explanation is gone, the
    // other two survive, and the choices are back to the default.
    EXPECT_EQ(pool["questions"][0], question("q1", {{"difficulty", 3}, {"skill", "s"}}));
    EXPECT_EQ(pool["questions"][1]["explanation"], "新");

    // A question given twice is stored as its last copy, even when that copy is what was stored.
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("q1", {{"stem", "other"}}), question("q1")}), {"q3"})));
    // The last copy equals the stored row while the first does not. A save that compared each copy
    // with the old row would write "other" and then skip the copy that should win.
    EXPECT_EQ(load()["questions"][0]["stem"], question("q1")["stem"]);
}

TEST_F(PoolDatabase, ARemoveListDeletesOnlyFromItsOwnPoolInTheSameSave) {
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("keep"), question("drop"), question("other")}))));
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("six")}), Json::array(), 6)));

    Json pool = Json::parse(pool_text(Json::array({question("new")}), Json::array({"new"})));
    // "drop" belongs to part 5 and is deleted. "six" is stored under part 6, so a part 5 save
    // leaves it alone, and the number 3 is passed over without an error.
    pool["removeIds"] = {"drop", "six", 3};
    ASSERT_TRUE(pool_save(pool.dump()));
    EXPECT_EQ(ids(), (std::vector<std::string>{"keep", "other", "new"}));
    EXPECT_EQ(ids(6), (std::vector<std::string>{"six"}));

    // A removal that fails with the save leaves every row in place.
    pool = Json::parse(pool_text(Json::array({question("late"), Json{{"stem", "no id"}}})));
    pool["removeIds"] = Json::array({"keep"});
    // The second question has no id, so the whole save fails: "late" is not added and "keep" is
    // not removed.
    EXPECT_EQ(pool_save(pool.dump()).error(), "question.id 欠落");
    EXPECT_EQ(ids(), (std::vector<std::string>{"keep", "other", "new"}));
}

TEST_F(PoolDatabase, RefusedPoolsStoreNothingAndNeverCreateTheFile) {
    // The part must be written as an integer that fits: 5.0, "5" and 18446744073709551615, which
    // is above the signed 64-bit range, count as missing. A text that is no object is reported as
    // lacking examId.
    const struct {
        std::string pool;
        std::string error;
    } refused[] = {
        {R"({"examId":"toeic-lr","part":5.0,"questions":[]})", "part 欠落"},
        {R"({"examId":"toeic-lr","part":"5","questions":[]})", "part 欠落"},
        {R"({"examId":"toeic-lr","part":18446744073709551615})", "part 欠落"},
        {R"({"part":5,"questions":[]})", "examId 欠落"},
        {R"([1,2])", "examId 欠落"},
    };
    for (const auto& [pool, error] : refused) {
        EXPECT_EQ(pool_save(pool).error(), error) << pool;
    }
    EXPECT_TRUE(pool_save("{\"examId\":").error().starts_with("pool JSON parse failed: "));
    // Has to stand before the load below, which would create the file.
    EXPECT_FALSE(fs::exists(database()));

    // An id must be a string, so 2 is refused. q1 comes before the bad question and is still not
    // stored, because a save is all or nothing.
    EXPECT_EQ(pool_save(pool_text(Json::array({question("q1"), Json{{"id", 2}}, question("q3")}))).error(),
              "question.id 欠落");
    EXPECT_EQ(load()["questions"], Json::array());
}

TEST_F(PoolDatabase, StoredValuesTheLoaderCannotTrust) {
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("q1")}))));
    // Cuts the stored choices off in the middle; the question still loads, with an empty list in
    // their place.
    sql("UPDATE questions SET choices = '[{\"key\":' WHERE id = 'q1'");
    EXPECT_EQ(load()["questions"][0]["choices"], Json::array());

    // Bytes that are not UTF-8 go out as the JSON writer replaces them, the rest escaped as ever.
    sql("UPDATE questions SET stem = CAST(X'22610AFF62' AS TEXT) WHERE id = 'q1'");
    // The single FF byte comes back as the three-byte replacement character. The literal is split
    // before "b" because b is a hex digit and would otherwise be read as part of the \xbd escape.
    EXPECT_EQ(load()["questions"][0]["stem"],
              "\"a\n\xef\xbf\xbd"
              "b");

    // SQLite keeps text it cannot convert even in an INTEGER column, so the loader meets a value
    // of the wrong type. One such row fails the whole load.
    sql("UPDATE questions SET difficulty = 'hard' WHERE id = 'q1'");
    EXPECT_TRUE(pool_load("toeic-lr", 5).error().starts_with("sqlite row failed: "))
        << pool_load("toeic-lr", 5).error();
}

TEST_F(PoolDatabase, ADatabaseWithoutTheSkillColumnGainsItOnce) {
    // SQLite creates a missing file but not a missing folder.
    fs::create_directories(database().parent_path());
    sql("CREATE TABLE questions (id TEXT PRIMARY KEY, exam_id TEXT NOT NULL, part INTEGER NOT NULL, "
        "stem TEXT NOT NULL, choices TEXT NOT NULL, answer TEXT NOT NULL, explanation TEXT, "
        "used INTEGER NOT NULL DEFAULT 0, difficulty INTEGER, hint_tags TEXT, source_round TEXT, "
        "quality_flag TEXT, created_at TEXT NOT NULL);"
        "INSERT INTO questions VALUES ('old', 'toeic-lr', 5, 's', '[]', 'A', NULL, 1, NULL, NULL, NULL, NULL, '1');");
    // This first load has to add the column and keep the old row with its used flag. The save and
    // load that follow run with the column already there and must not try to add it again.
    EXPECT_EQ(load()["usedIds"], Json::array({"old"}));
    ASSERT_TRUE(pool_save(pool_text(Json::array({question("old", {{"skill", "tense"}})}), Json::array({"old"}))));
    EXPECT_EQ(load()["questions"][0]["skill"], "tense");
}

TEST_F(PoolDatabase, ADamagedFileFailsClearlyAndIsLeftAsItWas) {
    // SQLite opens such a file without complaint and notices the missing header on first use,
    // which is why the error names the schema step.
    const std::string damage(4096, 'x');
    TempDataRoot::write(database(), damage);
    EXPECT_EQ(pool_load("toeic-lr", 5).error(), "sqlite schema failed: file is not a database");
    EXPECT_EQ(pool_save(pool_text(Json::array({question("q1")}))).error(),
              "sqlite schema failed: file is not a database");
    // Comparing the bytes shows that neither the load nor the save replaced or repaired the file.
    EXPECT_EQ(TempDataRoot::read(database()), damage);
}

}  // namespace
}  // namespace quill::pool
