#include "bbs/Database.h"

#include <sqlite3.h>

#include <array>

namespace bbs {

namespace {

// Each entry moves the schema one version up; entries are never edited once released, only appended.
constexpr std::array migrations {
    R"sql(
    CREATE TABLE accounts (
        id INTEGER PRIMARY KEY,
        feedback_id TEXT NOT NULL UNIQUE,
        social_id TEXT UNIQUE,
        name TEXT NOT NULL DEFAULT '',
        level INTEGER NOT NULL DEFAULT 1,
        coins INTEGER NOT NULL DEFAULT 0,
        opened_chapters INTEGER NOT NULL DEFAULT 1,
        spent_cents INTEGER NOT NULL DEFAULT 0,
        asked_help INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL
    );
    CREATE INDEX accounts_by_level ON accounts(level);
    CREATE TABLE devices (
        uuid TEXT PRIMARY KEY,
        account_id INTEGER NOT NULL REFERENCES accounts(id),
        device_token TEXT NOT NULL DEFAULT '',
        os_type TEXT NOT NULL DEFAULT ''
    );
    CREATE TABLE sessions (
        sid_hash TEXT PRIMARY KEY,
        account_id INTEGER NOT NULL REFERENCES accounts(id),
        expires_at INTEGER NOT NULL
    );
    CREATE INDEX sessions_by_account ON sessions(account_id);
    CREATE TABLE chapter_payments (
        account_id INTEGER NOT NULL,
        chapter INTEGER NOT NULL,
        prop_id TEXT NOT NULL,
        paid_at INTEGER NOT NULL,
        PRIMARY KEY (account_id, chapter)
    );
    CREATE TABLE bonus_claims (
        account_id INTEGER NOT NULL,
        day INTEGER NOT NULL,
        PRIMARY KEY (account_id, day)
    );
    CREATE TABLE charges (
        order_id TEXT PRIMARY KEY,
        account_id INTEGER NOT NULL,
        product_id TEXT NOT NULL,
        coins INTEGER NOT NULL,
        charged_at INTEGER NOT NULL
    );
    CREATE TABLE store_purchases (
        order_id TEXT PRIMARY KEY,
        product_id TEXT NOT NULL,
        purchase_data TEXT NOT NULL,
        signature TEXT NOT NULL,
        consumed INTEGER NOT NULL DEFAULT 0,
        bought_at INTEGER NOT NULL
    );
    CREATE TABLE feedback (
        id INTEGER PRIMARY KEY,
        account_id INTEGER NOT NULL,
        message TEXT NOT NULL,
        sent_at INTEGER NOT NULL
    );
    )sql",
    R"sql(
    CREATE TABLE social_users (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        picture TEXT NOT NULL DEFAULT ''
    );
    CREATE TABLE social_friends (
        user_id TEXT NOT NULL,
        friend_id TEXT NOT NULL,
        PRIMARY KEY (user_id, friend_id)
    );
    CREATE TABLE social_tokens (
        token_hash TEXT PRIMARY KEY,
        user_id TEXT NOT NULL,
        revoked INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE social_posts (
        id INTEGER PRIMARY KEY,
        user_id TEXT NOT NULL,
        message TEXT NOT NULL,
        picture TEXT NOT NULL,
        link TEXT NOT NULL,
        posted_at INTEGER NOT NULL
    );
    CREATE TABLE requests (
        id INTEGER PRIMARY KEY,
        to_account INTEGER NOT NULL,
        from_account INTEGER,
        action TEXT NOT NULL,
        chapter INTEGER NOT NULL DEFAULT 0,
        amount INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL,
        state INTEGER NOT NULL DEFAULT 0
    );
    CREATE INDEX requests_waiting ON requests(to_account, state);
    CREATE TABLE free_bites (
        id INTEGER PRIMARY KEY,
        account_id INTEGER NOT NULL,
        helper_account INTEGER,
        given_at INTEGER NOT NULL,
        used_level INTEGER
    );
    CREATE INDEX free_bites_by_account ON free_bites(account_id, used_level);
    CREATE TABLE chapter_helpers (
        account_id INTEGER NOT NULL,
        chapter INTEGER NOT NULL,
        helper_account INTEGER NOT NULL,
        helped_at INTEGER NOT NULL,
        PRIMARY KEY (account_id, chapter, helper_account)
    );
    )sql",
};

} // namespace

Statement::Statement(Database& database, sqlite3_stmt* statement)
    : db(database)
    , stmt(statement)
{
}

Statement::~Statement()
{
    if (stmt != nullptr) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (stmt != nullptr) {
        sqlite3_bind_int64(stmt, index, value);
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view value)
{
    if (stmt != nullptr) {
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (stmt != nullptr) {
        sqlite3_bind_null(stmt, index);
    }
    return *this;
}

bool Statement::step()
{
    if (stmt == nullptr) {
        return false;
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        db.noteFailure();
    }
    return false;
}

bool Statement::run()
{
    if (stmt == nullptr) {
        return false;
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        return true;
    }
    db.noteFailure();
    return false;
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt, column);
}

std::string Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (data == nullptr) {
        return {};
    }
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

Database::~Database()
{
    for (auto& entry : cache) {
        sqlite3_finalize(entry.second);
    }
    if (connection != nullptr) {
        sqlite3_close(connection);
    }
}

bool Database::open(const std::string& path)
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
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !exec("PRAGMA foreign_keys=ON")
        || !migrate()) {
        sqlite3_close(connection);
        connection = nullptr;
        return false;
    }
    return true;
}

bool Database::isReadOnly()
{
    if (connection == nullptr || sqlite3_db_readonly(connection, "main") == 1) {
        return true;
    }
    auto statement = prepare("PRAGMA query_only");
    return statement.step() && statement.integer(0) != 0;
}

int Database::schemaVersion()
{
    auto statement = prepare("PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : -1;
}

bool Database::migrate()
{
    int version = schemaVersion();
    if (version < 0) {
        return false;
    }
    if (version > static_cast<int>(migrations.size())) {
        error = "database schema is newer than this server";
        return false;
    }
    for (; version < static_cast<int>(migrations.size()); ++version) {
        if (!exec("BEGIN IMMEDIATE")) {
            return false;
        }
        const std::string bump = "PRAGMA user_version=" + std::to_string(version + 1);
        if (!exec(migrations[static_cast<std::size_t>(version)]) || !exec(bump) || !exec("COMMIT")) {
            const std::string reason = error;
            (void)exec("ROLLBACK");
            error = reason;
            return false;
        }
    }
    return true;
}

Statement Database::prepare(std::string_view sql)
{
    auto found = cache.find(sql);
    if (found != cache.end()) {
        return Statement(*this, found->second);
    }
    sqlite3_stmt* statement = nullptr;
    if (connection == nullptr
        || sqlite3_prepare_v3(connection, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &statement, nullptr)
            != SQLITE_OK) {
        noteFailure();
        return Statement(*this, nullptr);
    }
    cache.emplace(std::string(sql), statement);
    return Statement(*this, statement);
}

bool Database::control(std::string_view sql)
{
    return prepare(sql).run();
}

bool Database::exec(std::string_view sql)
{
    if (connection == nullptr) {
        return false;
    }
    char* message = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(connection, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : "sql failure";
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(connection);
}

int Database::changes() const
{
    return sqlite3_changes(connection);
}

void Database::noteFailure()
{
    error = connection != nullptr ? sqlite3_errmsg(connection) : "database closed";
}

Transaction::Transaction(Database& database)
    : db(database)
{
    active = db.control("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (active) {
        (void)db.control("ROLLBACK");
    }
}

bool Transaction::commit()
{
    if (!active) {
        return false;
    }
    active = false;
    if (db.control("COMMIT")) {
        return true;
    }
    (void)db.control("ROLLBACK");
    return false;
}

} // namespace bbs
