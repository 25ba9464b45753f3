#pragma once

#include "bbs/Database.h"

#include <memory>
#include <string>

// The two store back ends behind `openDatabase`.
namespace bbs {

std::unique_ptr<Database> openSqlite(const std::string& path, std::string& error);
std::unique_ptr<Database> openPostgres(const std::string& url, std::string& error);
// A further connection to a PostgreSQL database whose schema is up to date: it connects before its
// first call (`Database::prepareForCall`), and again whenever the connection has gone.
std::unique_ptr<Database> postgresConnection(const std::string& url);

} // namespace bbs
