#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace bbs {

// The statements of one store back end. Both back ends take the same statement text: `?` (or `?N`)
// marks a parameter, and the SQL is what SQLite and PostgreSQL both accept; where they differ the
// store says so (`Database::rowLock`) or the schema is written once per back end (migrations).
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual void bindInteger(int index, std::int64_t value) = 0;
    virtual void bindText(int index, std::string_view value) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    virtual bool run() = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    // True when the last execution failed (rather than found no row).
    virtual bool failed() const = 0;
    // Forgets bindings and rows, ready for the next execution.
    virtual void reset() = 0;
};

// One execution of a cached prepared statement. Values are only ever bound, never spliced into SQL.
// The statement is reset when this object goes away, so it can be reused by the next caller.
class Statement {
public:
    explicit Statement(Cursor* cursor)
        : cursor(cursor)
    {
    }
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
    // (`Database::errorText`) and reads as "no row".
    [[nodiscard]] bool step();
    // Runs a statement that returns no rows; false on failure (constraint violations included).
    [[nodiscard]] bool run();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;
    // True when the statement could not be prepared or its execution failed: a false `step` was a
    // storage failure, not the end of the rows.
    bool failed() const { return cursor == nullptr || cursor->failed(); }

private:
    Cursor* cursor;
};

enum class Dialect { sqlite, postgresql };

// What a transaction is for. SQLite runs every writing transaction alone (BEGIN IMMEDIATE takes the
// file's write lock), so the kinds differ only on PostgreSQL, where several connections write at once.
enum class TransactionKind {
    // READ COMMITTED: each statement sees what was committed before it; rules that read before they
    // write take the rows they depend on with `Database::rowLock` first.
    write,
    // SERIALIZABLE: for rules that depend on rows that may not exist yet, which no row lock can hold;
    // a conflicting transaction fails with a serialization failure and is run again.
    serializableWrite,
    // REPEATABLE READ READ ONLY: one snapshot for every statement of a read-only call.
    readSnapshot,
};

// Why the last call's statements failed, for the caller that may run the call again.
enum class Failure {
    none,
    // The database rolled the work back and asks for it to be run again (a serialization failure,
    // a deadlock), or the connection had gone while idle and nothing was sent: running it again is safe.
    retry,
    // Anything else: a constraint, a read-only database, a connection lost with work in flight.
    other,
};

// A connection to the store. Schema changes are the numbered migrations both back ends share.
class Database {
public:
    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Prepares (once per connection) and returns a statement ready for binding.
    virtual Statement prepare(std::string_view sql) = 0;
    // Runs SQL without parameters (schema and session settings only), several statements at once.
    [[nodiscard]] virtual bool exec(std::string_view sql) = 0;
    // Rows the last statement inserted, changed or deleted.
    virtual int changes() const = 0;

    [[nodiscard]] virtual bool begin(TransactionKind kind) = 0;
    // False when the transaction did not commit (it is rolled back then).
    [[nodiscard]] virtual bool commit() = 0;
    virtual void rollback() = 0;

    virtual Dialect dialect() const = 0;
    // Appended to a SELECT inside a write transaction: keeps the selected rows from other writers
    // until the transaction ends. PostgreSQL: " FOR UPDATE"; SQLite: nothing, as its write
    // transaction already excludes every other writer.
    virtual std::string_view rowLock() const = 0;

    // Number of migrations applied (-1 when it cannot be read).
    virtual int schemaVersion() = 0;
    // True when writes cannot succeed: the file, the connection or the database is read-only.
    virtual bool isReadOnly() = 0;

    // Before a call: forgets the previous call's failure and, on a connection the database server
    // may have closed while it sat idle, checks it and connects again when it is gone.
    virtual void prepareForCall() { lastFailure = Failure::none; }
    Failure failure() const { return lastFailure; }

    std::recursive_mutex& mutex() { return lock; }
    const std::string& errorText() const { return error; }

protected:
    Database() = default;
    // Records the first failure since `prepareForCall` (later ones follow from it).
    void noteFailure(Failure kind, std::string text);

    std::string error;
    Failure lastFailure = Failure::none;

private:
    std::recursive_mutex lock;
};

// True for a location naming a PostgreSQL database ("postgresql://..." or "postgres://...").
bool isPostgresUrl(std::string_view location);
// The location without a password, fit for messages and logs.
std::string redactedLocation(std::string_view location);

// Opens the store at `location`: a PostgreSQL URL, else a SQLite file (created), ":memory:" for a
// private in-memory database, or a "file:" URI. The schema is brought up to date. Null on failure,
// with `error` saying why.
std::unique_ptr<Database> openDatabase(const std::string& location, std::string& error);

// A transaction of `kind`, rolled back unless `commit()` succeeded.
class Transaction {
public:
    explicit Transaction(Database& db, TransactionKind kind = TransactionKind::write);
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
