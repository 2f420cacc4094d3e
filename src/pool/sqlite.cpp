/*
 * Wraps SQLite's C handles in move-only owners and turns its result codes into error texts. A
 * connection is opened and restricted first, then runs plain SQL directly or prepares statements,
 * which are bound, stepped, read by column and reset for the next use. A statement borrows its
 * connection's handle for error messages, so it must be destroyed before the connection: SQLite
 * refuses to close a connection that still has unfinalized statements. Bind indexes count from 1,
 * column indexes from 0.
 */
#include "src/pool/sqlite.h"

#include <utility>

#include <sqlite3.h>

namespace quill::pool::sqlite {

namespace {

std::string column_type_error(int column, const char* wanted) {
    return "column " + std::to_string(column) + " is not " + wanted;
}

}  // namespace

std::expected<Connection, std::string> Connection::open(const std::filesystem::path& file) {
    sqlite3* handle = nullptr;
    // NOMUTEX leaves out the connection's own lock, so a connection and its statements must not be
    // used by two threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    // Opening hardly touches the file's content: a file that is no database is reported by the
    // first statement that reads it.
    const int code = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    if (code != SQLITE_OK) {
        // A handle comes back even on most failures and carries the better message.
        std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
        sqlite3_close(handle);
        return std::unexpected(std::move(message));
    }
    sqlite3_extended_result_codes(handle, 1);
    // The file may have been written by someone else: it gets no way to change the file
    // outside of statements, and what its schema holds runs no function with side effects.
    // Triggers and views never run; the schema check refuses a file that has any.
    const int settings[][2] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                               {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                               {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                               {SQLITE_DBCONFIG_ENABLE_VIEW, 0}};
    for (const auto& [option, value] : settings) {
        if (sqlite3_db_config(handle, option, value, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(handle);
            // No Connection owns the handle yet, so it is closed by hand, after the message that
            // belongs to it has been copied.
            sqlite3_close(handle);
            return std::unexpected(std::move(message));
        }
    }
    return Connection(handle);
}

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

// The handle held so far is closed before the new one is taken over, and the self check keeps that
// from closing the very handle to be kept. A moved-from connection holds null, which sqlite3_close
// ignores.
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Connection::~Connection() { sqlite3_close(handle_); }

// Runs every statement in the text and stops at the first failure. Outside a transaction, the
// statements before the failing one stay in effect.
std::expected<void, std::string> Connection::execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errmsg(handle_);
        sqlite3_free(message);
        return std::unexpected(std::move(text));
    }
    return {};
}

// Compiles only the first statement of the text. The length is passed along, so the view needs no
// terminating zero.
std::expected<Statement, std::string> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(error_text());
    }
    return Statement(handle_, statement);
}

// Autocommit is off between BEGIN and its COMMIT or ROLLBACK. SQLite ends the transaction itself
// on some errors, so a caller asks here before rolling back.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(handle_) == 0; }

std::string Connection::error_text() const { return sqlite3_errmsg(handle_); }

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), handle_(std::exchange(other.handle_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        connection_ = other.connection_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(handle_); }

std::string Statement::failure(int code) const {
    const char* message = sqlite3_errmsg(connection_);
    return message != nullptr ? message : sqlite3_errstr(code);
}

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must outlive every step
// until it is bound anew or cleared by reset. A view with a null data pointer is bound as NULL,
// not as empty text.
std::expected<void, std::string> Statement::bind(int index, std::string_view text) {
    const int code = sqlite3_bind_text64(handle_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (code != SQLITE_OK) return std::unexpected(failure(code));
    return {};
}

std::expected<void, std::string> Statement::bind(int index, std::int64_t number) {
    const int code = sqlite3_bind_int64(handle_, index, number);
    if (code != SQLITE_OK) return std::unexpected(failure(code));
    return {};
}

// Nothing is bound as NULL, which the upsert's COALESCE reads as "keep the stored value" for
// skill.
std::expected<void, std::string> Statement::bind(int index, std::optional<std::string_view> text) {
    if (text) return bind(index, *text);
    const int code = sqlite3_bind_null(handle_, index);
    if (code != SQLITE_OK) return std::unexpected(failure(code));
    return {};
}

std::expected<void, std::string> Statement::bind(int index, std::optional<std::int64_t> number) {
    if (number) return bind(index, *number);
    const int code = sqlite3_bind_null(handle_, index);
    if (code != SQLITE_OK) return std::unexpected(failure(code));
    return {};
}

// True means a row is ready to read, false that the statement has finished, which is the normal
// result of an insert or delete. A busy database comes back as an error and is not retried here.
std::expected<bool, std::string> Statement::step() {
    const int code = sqlite3_step(handle_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return std::unexpected(failure(code));
}

// A statement that has been stepped must be reset before it takes new values. The code
// sqlite3_reset returns repeats the last step's failure, which step has already reported. Clearing
// the bindings drops the pointers to the caller's texts.
void Statement::reset() {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
}

std::expected<std::string_view, std::string> Statement::text(int column) const {
    // The type is checked first because sqlite3_column_text would convert a number to text. The
    // view holds only until the next step, reset or destruction of the statement.
    if (sqlite3_column_type(handle_, column) != SQLITE_TEXT) return std::unexpected(column_type_error(column, "text"));
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)));
}

// The outer result tells a wrong type from a good read, the inner one NULL from a text.
std::expected<std::optional<std::string_view>, std::string> Statement::optional_text(int column) const {
    if (sqlite3_column_type(handle_, column) == SQLITE_NULL) return std::optional<std::string_view>();
    return text(column);
}

std::expected<std::int64_t, std::string> Statement::integer(int column) const {
    // Without this check SQLite would convert silently, reading a text such as "abc" as 0.
    if (sqlite3_column_type(handle_, column) != SQLITE_INTEGER) {
        return std::unexpected(column_type_error(column, "an integer"));
    }
    return static_cast<std::int64_t>(sqlite3_column_int64(handle_, column));
}

std::expected<std::optional<std::int64_t>, std::string> Statement::optional_integer(int column) const {
    if (sqlite3_column_type(handle_, column) == SQLITE_NULL) return std::optional<std::int64_t>();
    return integer(column);
}

}  // namespace quill::pool::sqlite
