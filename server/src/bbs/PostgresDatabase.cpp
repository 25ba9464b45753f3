#include "bbs/Backends.h"
#include "bbs/Migrations.h"

#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace bbs {

namespace {

// Held (for the length of one transaction) by whichever process brings the schema up to date, so
// that servers started together apply each migration once. Any number unlikely to be taken by
// another program sharing the database.
constexpr std::int64_t migrationLockKey = 0x42424D4947524154; // "BBMIGRAT"

// The statement text of both back ends marks parameters with `?` (numbered in order) or `?N`;
// PostgreSQL numbers them `$N`. Quoted text is left alone. `count` receives the highest number.
std::string numberedParameters(std::string_view sql, int& count)
{
    std::string out;
    out.reserve(sql.size() + 8);
    count = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'') {
            quoted = !quoted;
        }
        if (c != '?' || quoted) {
            out.push_back(c);
            continue;
        }
        std::size_t end = i + 1;
        while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9') {
            ++end;
        }
        const int number = end > i + 1 ? std::atoi(std::string(sql.substr(i + 1, end - i - 1)).c_str()) : count + 1;
        count = std::max(count, number);
        out += '$';
        out += std::to_string(number);
        i = end - 1;
    }
    return out;
}

class PostgresDatabase;

// A statement prepared on the connection under a name of its own; executions send only the values.
class PostgresCursor final : public Cursor {
public:
    PostgresCursor(PostgresDatabase& db, std::string name, int parameters)
        : db(db)
        , name(std::move(name))
        , values(static_cast<std::size_t>(parameters))
    {
    }
    ~PostgresCursor() override { PQclear(result); }
    PostgresCursor(const PostgresCursor&) = delete;
    PostgresCursor& operator=(const PostgresCursor&) = delete;

    void bindInteger(int index, std::int64_t value) override
    {
        if (auto* slot = at(index)) {
            *slot = std::to_string(value);
        }
    }
    void bindText(int index, std::string_view value) override
    {
        // Values travel as C strings: a NUL byte would cut the text short (and, say, make one
        // device id out of another), so such a value fails the statement instead.
        if (value.find('\0') != std::string_view::npos) {
            badValue = true;
        }
        if (auto* slot = at(index)) {
            *slot = std::string(value);
        }
    }
    void bindNull(int index) override
    {
        if (auto* slot = at(index)) {
            slot->reset();
        }
    }
    bool step() override;
    bool run() override;
    std::int64_t integer(int column) const override
    {
        return result == nullptr ? 0 : std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
    }
    std::string text(int column) const override
    {
        if (result == nullptr) {
            return {};
        }
        return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
    }
    bool isNull(int column) const override { return result == nullptr || PQgetisnull(result, row, column) != 0; }
    bool failed() const override { return broken; }
    void reset() override
    {
        broken = false;
        PQclear(result);
        result = nullptr;
        row = -1;
        badValue = false;
        for (auto& value : values) {
            value.reset();
        }
    }

private:
    std::optional<std::string>* at(int index)
    {
        if (index < 1 || index > static_cast<int>(values.size())) {
            badValue = true;
            return nullptr;
        }
        return &values[static_cast<std::size_t>(index - 1)];
    }
    bool execute();

    PostgresDatabase& db;
    std::string name;
    std::vector<std::optional<std::string>> values;
    PGresult* result = nullptr;
    int row = -1;
    bool badValue = false;
    bool broken = false;
};

// One libpq connection. It notices when the database server has gone (a restart, a dropped
// connection) and connects again before the next call; the statements it had prepared are made
// anew on the new connection.
class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(std::string url)
        : url(std::move(url))
    {
    }
    ~PostgresDatabase() override
    {
        cache.clear();
        PQfinish(connection);
    }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    bool open() { return connect() && migrate(); }

    Statement prepare(std::string_view sql) override;
    bool exec(std::string_view sql) override;
    int changes() const override { return lastChanges; }
    bool begin(TransactionKind kind) override;
    bool commit() override;
    void rollback() override { (void)prepare("ROLLBACK").run(); }
    Dialect dialect() const override { return Dialect::postgresql; }
    std::string_view rowLock() const override { return " FOR UPDATE"; }
    int schemaVersion() override;
    bool isReadOnly() override;
    void prepareForCall() override;

    // Executes a prepared statement with text values; the result, or null on failure (recorded).
    PGresult* execute(const std::string& name, const std::vector<std::optional<std::string>>& values);
    void refuseValue() { noteFailure(Failure::other, "a text value holds a NUL byte"); }
    // No connection (the last attempt to connect failed): nothing can run, and running the call
    // again at once would not help.
    void noDatabase()
    {
        noteFailure(Failure::other,
                    std::string("no connection to the database: ")
                        + (connection != nullptr ? PQerrorMessage(connection) : "not connected"));
    }

private:
    bool connect();
    bool migrate();
    bool usable() const { return connection != nullptr && PQstatus(connection) == CONNECTION_OK; }
    // Records why `result` (possibly null) is a failure, and whether running the call again is safe.
    void failedWith(const PGresult* result);
    // Takes the outcome of a command: true when it succeeded (the result is kept in `*kept` when
    // given, cleared otherwise).
    bool outcome(PGresult* result, PGresult** kept = nullptr);

    std::string url;
    PGconn* connection = nullptr;
    std::map<std::string, std::unique_ptr<PostgresCursor>, std::less<>> cache;
    int named = 0;
    int lastChanges = 0;
    std::string lastTag;
    // Commands sent since `prepareForCall`; a lost connection on the first one means it had gone
    // while idle and nothing of the call reached the database.
    int sent = 0;
    bool committing = false;
};

bool PostgresCursor::execute()
{
    PQclear(result);
    result = nullptr;
    row = -1;
    if (badValue) {
        db.refuseValue();
        broken = true;
        return false;
    }
    result = db.execute(name, values);
    broken = result == nullptr;
    return !broken;
}

bool PostgresCursor::step()
{
    if (row < 0) {
        if (!execute()) {
            return false;
        }
        row = 0;
    } else {
        ++row;
    }
    return row < PQntuples(result);
}

bool PostgresCursor::run()
{
    return execute();
}

bool PostgresDatabase::connect()
{
    PQfinish(connection);
    cache.clear();
    // Settings the URL does not give: a bounded wait for the server, and a name in its activity list.
    // The URL comes last and so overrides them.
    const std::array<const char*, 4> keys { "connect_timeout", "application_name", "dbname", nullptr };
    const std::array<const char*, 4> values { "5", "bonbrix-server", url.c_str(), nullptr };
    connection = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!usable()) {
        noteFailure(Failure::other,
                    connection != nullptr ? PQerrorMessage(connection) : "cannot reach the database server");
        return false;
    }
    // Notices ("relation already exists, skipping") are not the server's log lines.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    return true;
}

void PostgresDatabase::prepareForCall()
{
    if (usable()) {
        // A server that shut down or dropped the connection has closed the socket (often after a
        // last message): readable while idle means exactly that.
        pollfd watch { PQsocket(connection), POLLIN, 0 };
        if (::poll(&watch, 1, 0) > 0) {
            const bool open = PQconsumeInput(connection) != 0;
            while (PGnotify* note = PQnotifies(connection)) {
                PQfreemem(note);
            }
            if (!open) {
                PQfinish(connection);
                connection = nullptr;
            }
        }
        if (usable() && PQtransactionStatus(connection) != PQTRANS_IDLE) {
            rollback(); // a call that ended inside a transaction must not leave it to the next
        }
    }
    if (!usable()) {
        (void)connect(); // when the server is still away, the call's statements fail with why
    }
    lastFailure = Failure::none;
    sent = 0;
}

void PostgresDatabase::failedWith(const PGresult* result)
{
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state != nullptr ? state : "";
    std::string message = result != nullptr ? PQresultErrorMessage(result) : "";
    if (message.empty() && connection != nullptr) {
        message = PQerrorMessage(connection);
    }
    Failure kind = Failure::other;
    if (code == "40001" || code == "40P01") {
        // Serialization failure, deadlock: the database rolled the transaction back.
        kind = Failure::retry;
    } else if (!usable() && sent == 1 && !committing) {
        // The connection was there when the call began and is gone at its first command: it had
        // been closed while idle (a database restart), and nothing of the call was done.
        kind = Failure::retry;
    }
    noteFailure(kind, message.empty() ? "database failure" : message);
}

bool PostgresDatabase::outcome(PGresult* result, PGresult** kept)
{
    const auto status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        failedWith(result);
        PQclear(result);
        return false;
    }
    lastTag = PQcmdStatus(result);
    const char* tuples = PQcmdTuples(result);
    lastChanges = tuples != nullptr && *tuples != '\0' ? std::atoi(tuples) : 0;
    if (kept != nullptr) {
        *kept = result;
    } else {
        PQclear(result);
    }
    return true;
}

PGresult* PostgresDatabase::execute(const std::string& name, const std::vector<std::optional<std::string>>& values)
{
    if (!usable()) {
        noDatabase();
        return nullptr;
    }
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const auto& value : values) {
        pointers.push_back(value ? value->c_str() : nullptr);
    }
    ++sent;
    PGresult* kept = nullptr;
    if (!outcome(PQexecPrepared(connection, name.c_str(), static_cast<int>(pointers.size()), pointers.data(), nullptr,
                                nullptr, 0),
                 &kept)) {
        return nullptr;
    }
    return kept;
}

Statement PostgresDatabase::prepare(std::string_view sql)
{
    if (auto found = cache.find(sql); found != cache.end()) {
        return Statement(found->second.get());
    }
    if (!usable()) {
        noDatabase();
        return Statement(nullptr);
    }
    int parameters = 0;
    const std::string text = numberedParameters(sql, parameters);
    std::string name = "s" + std::to_string(++named);
    ++sent;
    if (!outcome(PQprepare(connection, name.c_str(), text.c_str(), 0, nullptr))) {
        return Statement(nullptr);
    }
    auto cursor = std::make_unique<PostgresCursor>(*this, std::move(name), parameters);
    auto* made = cursor.get();
    cache.emplace(std::string(sql), std::move(cursor));
    return Statement(made);
}

bool PostgresDatabase::exec(std::string_view sql)
{
    if (!usable()) {
        noDatabase();
        return false;
    }
    ++sent;
    return outcome(PQexec(connection, std::string(sql).c_str()));
}

bool PostgresDatabase::begin(TransactionKind kind)
{
    switch (kind) {
    case TransactionKind::write: return prepare("BEGIN").run();
    case TransactionKind::serializableWrite: return prepare("BEGIN ISOLATION LEVEL SERIALIZABLE").run();
    case TransactionKind::readSnapshot: return prepare("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY").run();
    }
    return false;
}

bool PostgresDatabase::commit()
{
    committing = true;
    // A transaction in which a statement failed answers COMMIT with "ROLLBACK": not committed.
    const bool done = prepare("COMMIT").run() && lastTag == "COMMIT";
    committing = false;
    if (!done) {
        if (lastFailure == Failure::none) {
            noteFailure(Failure::other, "the transaction was rolled back");
        }
        if (usable() && PQtransactionStatus(connection) != PQTRANS_IDLE) {
            rollback();
        }
    }
    return done;
}

int PostgresDatabase::schemaVersion()
{
    auto statement = prepare("SELECT version FROM schema_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : -1;
}

bool PostgresDatabase::isReadOnly()
{
    auto statement = prepare("SELECT current_setting('transaction_read_only')");
    return !statement.step() || statement.text(0) == "on";
}

bool PostgresDatabase::migrate()
{
    const auto steps = migrations();
    // One transaction under the migration lock: a server that starts beside another waits for it
    // and then finds the schema up to date. PostgreSQL changes its schema inside transactions, so
    // a step that fails leaves nothing behind.
    if (!exec("BEGIN") || !exec("SELECT pg_advisory_xact_lock(" + std::to_string(migrationLockKey) + ")")
        || !exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")
        || !exec("INSERT INTO schema_version SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version)")) {
        (void)exec("ROLLBACK");
        return false;
    }
    int version = schemaVersion();
    bool done = version >= 0;
    if (version > static_cast<int>(steps.size())) {
        noteFailure(Failure::other, "database schema is newer than this server");
        done = false;
    }
    for (; done && version < static_cast<int>(steps.size()); ++version) {
        done = exec(steps[static_cast<std::size_t>(version)].postgresql)
            && exec("UPDATE schema_version SET version = " + std::to_string(version + 1));
    }
    if (!done || !exec("COMMIT") || lastTag != "COMMIT") {
        const std::string reason = error;
        (void)exec("ROLLBACK");
        error = reason;
        return false;
    }
    cache.clear(); // statements prepared against the old schema
    PQclear(PQexec(connection, "DEALLOCATE ALL"));
    return true;
}

} // namespace

std::unique_ptr<Database> postgresConnection(const std::string& url)
{
    return std::make_unique<PostgresDatabase>(url);
}

std::unique_ptr<Database> openPostgres(const std::string& url, std::string& error)
{
    auto db = std::make_unique<PostgresDatabase>(url);
    if (!db->open()) {
        error = db->errorText();
        return nullptr;
    }
    return db;
}

} // namespace bbs
