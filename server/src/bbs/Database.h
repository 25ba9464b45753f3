#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace bbs {

class Database;

// One execution of a cached prepared statement. Values are only ever bound, never spliced into SQL.
// The statement is reset when this object goes away, so it can be reused by the next caller.
class Statement {
public:
    Statement(Database& db, sqlite3_stmt* stmt);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bindNull(int index);

    // Advances to the next row: true when a row is there. A failure is recorded in the database
    // (`Database::failed`) and reads as "no row".
    [[nodiscard]] bool step();
    // Runs a statement that returns no rows; false on failure (constraint violations included).
    [[nodiscard]] bool run();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    Database& db;
    sqlite3_stmt* stmt;
};

// A single SQLite connection in WAL mode, shared by every worker thread under `mutex()`.
// Schema changes are numbered migrations recorded in the database's user_version.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating) the file, or a private in-memory database for ":memory:", and brings the
    // schema up to date. On failure `errorText()` says why and the object stays closed.
    [[nodiscard]] bool open(const std::string& path);

    // Prepares (once per connection) and returns a statement ready for binding.
    Statement prepare(std::string_view sql);
    // Runs SQL without parameters (schema and transaction control only).
    [[nodiscard]] bool exec(std::string_view sql);
    // Runs one parameterless statement ("BEGIN", "COMMIT", ...) prepared once and kept.
    [[nodiscard]] bool control(std::string_view sql);

    std::int64_t lastInsertId() const;
    int changes() const;

    std::recursive_mutex& mutex() { return lock; }
    const std::string& errorText() const { return error; }
    void noteFailure();
    int schemaVersion();
    // True when writes cannot succeed: the file (or the connection) is read-only.
    bool isReadOnly();

private:
    bool migrate();

    sqlite3* connection = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> cache;
    std::recursive_mutex lock;
    std::string error;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless `commit()` succeeded.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    [[nodiscard]] bool began() const { return active; }
    [[nodiscard]] bool commit();

private:
    Database& db;
    bool active = false;
};

} // namespace bbs
