#include "bbs/Backends.h"
#include "bbs/Migrations.h"

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <thread>

namespace bbs {

namespace {

class SqliteDatabase;

class SqliteCursor final : public Cursor {
public:
    SqliteCursor(SqliteDatabase& db, sqlite3_stmt* stmt)
        : db(db)
        , stmt(stmt)
    {
    }
    ~SqliteCursor() override { sqlite3_finalize(stmt); }
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    void bindInteger(int index, std::int64_t value) override { sqlite3_bind_int64(stmt, index, value); }
    void bindText(int index, std::string_view value) override
    {
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int index) override { sqlite3_bind_null(stmt, index); }
    bool step() override;
    bool run() override;
    std::int64_t integer(int column) const override { return sqlite3_column_int64(stmt, column); }
    std::string text(int column) const override
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        if (data == nullptr) {
            return {};
        }
        return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    bool isNull(int column) const override { return sqlite3_column_type(stmt, column) == SQLITE_NULL; }
    bool failed() const override { return broken; }
    void reset() override
    {
        broken = false;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

private:
    SqliteDatabase& db;
    sqlite3_stmt* stmt;
    bool broken = false;
};

// A single SQLite connection in WAL mode. Writers share one under `mutex()`; the schema version is
// the database's user_version.
class SqliteDatabase final : public Database {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase() override
    {
        cache.clear();
        if (connection != nullptr) {
            sqlite3_close(connection);
        }
    }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    bool open(const std::string& path);

    Statement prepare(std::string_view sql) override;
    bool exec(std::string_view sql) override;
    int changes() const override { return sqlite3_changes(connection); }
    bool begin(TransactionKind kind) override
    {
        // A writer takes the write lock at once, so that two writers never both read and then
        // collide on the upgrade; a reader's snapshot starts at its first read.
        return control(kind == TransactionKind::readSnapshot ? "BEGIN" : "BEGIN IMMEDIATE");
    }
    bool commit() override
    {
        if (control("COMMIT")) {
            return true;
        }
        rollback();
        return false;
    }
    void rollback() override { (void)control("ROLLBACK"); }
    Dialect dialect() const override { return Dialect::sqlite; }
    std::string_view rowLock() const override { return {}; }
    int schemaVersion() override;
    bool isReadOnly() override;

    void failed()
    {
        noteFailure(Failure::other, connection != nullptr ? sqlite3_errmsg(connection) : "database closed");
    }

private:
    bool migrate();
    bool switchToWal();
    // Runs one parameterless statement ("BEGIN", "COMMIT", ...) prepared once and kept.
    bool control(std::string_view sql) { return prepare(sql).run(); }

    sqlite3* connection = nullptr;
    std::map<std::string, std::unique_ptr<SqliteCursor>, std::less<>> cache;
};

bool SqliteCursor::step()
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        broken = true;
        db.failed();
    }
    return false;
}

bool SqliteCursor::run()
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        return true;
    }
    broken = true;
    db.failed();
    return false;
}

bool SqliteDatabase::open(const std::string& path)
{
    // SQLite counts every allocation under one process-wide lock unless told not to, which makes
    // the worker threads' read connections wait on each other. Set once, before SQLite starts.
    static const bool unmetered = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)unmetered;
    // URI names ("file:PATH?mode=ro") are taken too, so an operator can open a database read-only.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(path.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        error = connection != nullptr ? sqlite3_errmsg(connection) : "cannot open database";
        sqlite3_close(connection);
        connection = nullptr;
        return false;
    }
    sqlite3_busy_timeout(connection, 5000);
    // WAL keeps every committed transaction across a killed process; NORMAL syncs at checkpoints,
    // which loses nothing unless the machine itself goes down.
    if (!switchToWal() || !exec("PRAGMA synchronous=NORMAL") || !exec("PRAGMA foreign_keys=ON") || !migrate()) {
        cache.clear();
        sqlite3_close(connection);
        connection = nullptr;
        return false;
    }
    return true;
}

bool SqliteDatabase::switchToWal()
{
    // Turning a new file to WAL needs it alone for a moment, and SQLite answers "database is locked"
    // at once, without the busy timeout, while another connection opening the same file holds a
    // lock: servers started together try again for as long as the busy timeout would wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!exec("PRAGMA journal_mode=WAL")) {
        if ((sqlite3_extended_errcode(connection) & 0xff) != SQLITE_BUSY
            || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool SqliteDatabase::isReadOnly()
{
    if (connection == nullptr || sqlite3_db_readonly(connection, "main") == 1) {
        return true;
    }
    auto statement = prepare("PRAGMA query_only");
    return statement.step() && statement.integer(0) != 0;
}

int SqliteDatabase::schemaVersion()
{
    auto statement = prepare("PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : -1;
}

bool SqliteDatabase::migrate()
{
    const auto steps = migrations();
    int version = schemaVersion();
    if (version < 0) {
        return false;
    }
    if (version > static_cast<int>(steps.size())) {
        error = "database schema is newer than this server";
        return false;
    }
    // BEGIN IMMEDIATE makes a second process that opens the file at the same time wait (busy
    // timeout) and then find the steps done.
    for (; version < static_cast<int>(steps.size()); ++version) {
        if (!exec("BEGIN IMMEDIATE")) {
            return false;
        }
        if (schemaVersion() > version) {
            (void)exec("COMMIT");
            continue;
        }
        const std::string bump = "PRAGMA user_version=" + std::to_string(version + 1);
        if (!exec(steps[static_cast<std::size_t>(version)].sqlite) || !exec(bump) || !exec("COMMIT")) {
            const std::string reason = error;
            (void)exec("ROLLBACK");
            error = reason;
            return false;
        }
    }
    return true;
}

Statement SqliteDatabase::prepare(std::string_view sql)
{
    auto found = cache.find(sql);
    if (found != cache.end()) {
        return Statement(found->second.get());
    }
    sqlite3_stmt* statement = nullptr;
    if (connection == nullptr
        || sqlite3_prepare_v3(connection, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &statement, nullptr)
            != SQLITE_OK) {
        failed();
        return Statement(nullptr);
    }
    auto cursor = std::make_unique<SqliteCursor>(*this, statement);
    auto* made = cursor.get();
    cache.emplace(std::string(sql), std::move(cursor));
    return Statement(made);
}

bool SqliteDatabase::exec(std::string_view sql)
{
    if (connection == nullptr) {
        return false;
    }
    char* message = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(connection, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        noteFailure(Failure::other, message != nullptr ? message : "sql failure");
        sqlite3_free(message);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, std::string& error)
{
    auto db = std::make_unique<SqliteDatabase>();
    if (!db->open(path)) {
        error = db->errorText();
        return nullptr;
    }
    return db;
}

} // namespace bbs
