#pragma once
// A small layer over the SQLite C API: a connection and a prepared statement that close
// themselves, and calls that answer the library's own error text. Values reach a
// statement only as bound parameters.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quill::pool::sqlite {

class Statement;

class Connection {
public:
    // Opens read-write, creating the file when missing.
    static std::expected<Connection, std::string> open(const std::filesystem::path& file);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs one or more statements that take no parameters.
    std::expected<void, std::string> execute(const std::string& sql);
    std::expected<Statement, std::string> prepare(std::string_view sql);
    bool in_transaction() const;
    // The text of the connection's most recent failure.
    std::string error_text() const;

private:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    sqlite3* handle_ = nullptr;
};

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as ?1, ?2 … in the statement's text. A text is read in
    // place, not copied: it must stay as it is until the statement is reset.
    std::expected<void, std::string> bind(int index, std::string_view text);
    std::expected<void, std::string> bind(int index, std::int64_t number);
    std::expected<void, std::string> bind(int index, std::optional<std::string_view> text);
    std::expected<void, std::string> bind(int index, std::optional<std::int64_t> number);

    // True while a row is ready, false once the statement is done.
    std::expected<bool, std::string> step();
    // Makes the statement ready to run again with new parameters, letting go of the bound ones.
    void reset();

    // Column readers for the current row; each fails on a value of another type. Texts are
    // the library's own bytes, valid until the next step or reset.
    std::expected<std::string_view, std::string> text(int column) const;
    std::expected<std::optional<std::string_view>, std::string> optional_text(int column) const;
    std::expected<std::int64_t, std::string> integer(int column) const;
    std::expected<std::optional<std::int64_t>, std::string> optional_integer(int column) const;

private:
    friend class Connection;
    Statement(sqlite3* connection, sqlite3_stmt* handle) : connection_(connection), handle_(handle) {}
    std::string failure(int code) const;
    sqlite3* connection_ = nullptr;
    sqlite3_stmt* handle_ = nullptr;
};

}  // namespace quill::pool::sqlite
