#include "bbs/Database.h"

#include "bbs/Backends.h"

#include <algorithm>

namespace bbs {

Statement::~Statement()
{
    if (cursor != nullptr) {
        cursor->reset();
    }
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (cursor != nullptr) {
        cursor->bindInteger(index, value);
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view value)
{
    if (cursor != nullptr) {
        cursor->bindText(index, value);
    }
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (cursor != nullptr) {
        cursor->bindNull(index);
    }
    return *this;
}

bool Statement::step()
{
    return cursor != nullptr && cursor->step();
}

bool Statement::run()
{
    return cursor != nullptr && cursor->run();
}

std::int64_t Statement::integer(int column) const
{
    return cursor != nullptr ? cursor->integer(column) : 0;
}

std::string Statement::text(int column) const
{
    return cursor != nullptr ? cursor->text(column) : std::string();
}

bool Statement::isNull(int column) const
{
    return cursor == nullptr || cursor->isNull(column);
}

void Database::noteFailure(Failure kind, std::string text)
{
    if (lastFailure == Failure::none) {
        lastFailure = kind;
    }
    error = std::move(text);
}

bool isPostgresUrl(std::string_view location)
{
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string redactedLocation(std::string_view location)
{
    if (!isPostgresUrl(location)) {
        return std::string(location);
    }
    std::string shown(location);
    // postgresql://USER:PASSWORD@HOST...: the user is kept, the password replaced.
    const auto scheme = shown.find("://") + 3;
    const auto at = shown.find('@', scheme);
    const auto colon = shown.find(':', scheme);
    if (at != std::string::npos && colon < at) {
        shown.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=PASSWORD&...
    for (auto found = shown.find("password=", scheme); found != std::string::npos;
         found = shown.find("password=", found + 1)) {
        if (shown[found - 1] != '?' && shown[found - 1] != '&') {
            continue;
        }
        const auto start = found + 9;
        const auto end = std::min(shown.find('&', start), shown.size());
        shown.replace(start, end - start, "***");
    }
    return shown;
}

std::unique_ptr<Database> openDatabase(const std::string& location, std::string& error)
{
    return isPostgresUrl(location) ? openPostgres(location, error) : openSqlite(location, error);
}

Transaction::Transaction(Database& database, TransactionKind kind)
    : db(database)
{
    active = db.begin(kind);
}

Transaction::~Transaction()
{
    if (active) {
        db.rollback();
    }
}

bool Transaction::commit()
{
    if (!active) {
        return false;
    }
    active = false;
    return db.commit();
}

} // namespace bbs
