#pragma once

// The two store back ends for the server's tests. SQLite runs everywhere. PostgreSQL runs on a
// throw-away cluster (scripts/pg-temp): the one the test run started (ctest starts it once, in the
// folder named by BONBRIX_TEST_PG_DIR), one given as BONBRIX_TEST_POSTGRES_URL, or else one this
// test program starts for itself and stops at its exit. Each test gets a schema of its own, dropped
// afterwards. When PostgreSQL cannot be had, the PostgreSQL tests fail, unless
// BONBRIX_SKIP_POSTGRES=1 lets them be skipped (for a developer's machine without it).

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace testing_support {

enum class Backend { sqlite, postgresql };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

inline const auto bothBackends = ::testing::Values(Backend::sqlite, Backend::postgresql);

// The standard output of a command (its first line), or "" when it failed.
inline std::string firstLineOf(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return {};
    }
    std::string line;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        line += buffer;
        if (line.find('\n') != std::string::npos) {
            break;
        }
    }
    while (fgets(buffer, sizeof buffer, pipe.get()) != nullptr) { }
    const int status = pclose(pipe.release());
    if (status != 0) {
        return {};
    }
    if (const auto end = line.find('\n'); end != std::string::npos) {
        line.resize(end);
    }
    return line;
}

// A cluster this program started (no test run's cluster given): stopped and removed at exit.
class OwnCluster {
public:
    static OwnCluster& get()
    {
        static OwnCluster cluster;
        return cluster;
    }
    ~OwnCluster()
    {
        if (!folder.empty()) {
            std::system(("'" BONBRIX_PG_TEMP "' stop '" + folder + "' >/dev/null 2>&1").c_str());
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(folder).parent_path(), ignored);
        }
    }
    std::string url;
    std::string folder;

private:
    OwnCluster()
    {
        char pattern[] = "/tmp/bbs-pg-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        // The folder above the cluster's must let the cluster's own user through.
        std::filesystem::permissions(pattern,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_exec
                                         | std::filesystem::perms::others_exec);
        folder = std::string(pattern) + "/cluster";
        url = firstLineOf("'" BONBRIX_PG_TEMP "' start '" + folder + "'");
    }
};

// The address of the test run's cluster; "" when there is none (`why` says why).
inline std::string clusterUrl(std::string& why)
{
    if (const char* given = std::getenv("BONBRIX_TEST_POSTGRES_URL"); given != nullptr && *given != '\0') {
        return given;
    }
    if (const char* folder = std::getenv("BONBRIX_TEST_PG_DIR"); folder != nullptr && *folder != '\0') {
        static const std::string url = firstLineOf("'" BONBRIX_PG_TEMP "' url '" + std::string(folder) + "' 2>&1");
        if (url.rfind("postgresql://", 0) != 0) {
            why = std::string("no PostgreSQL cluster in ") + folder + " (the run's set-up test starts it)";
            return {};
        }
        return url;
    }
    const auto& own = OwnCluster::get();
    if (own.url.empty()) {
        why = "scripts/pg-temp could not start a PostgreSQL cluster (scripts/install-deps installs PostgreSQL)";
    }
    return own.url;
}

inline bool postgresMaySkip()
{
    const char* skip = std::getenv("BONBRIX_SKIP_POSTGRES");
    return skip != nullptr && std::string(skip) == "1";
}

// Runs parameterless SQL on the cluster's database; false with `error` on failure.
inline bool onCluster(const std::string& url, const std::string& sql, std::string& error)
{
    PGconn* connection = PQconnectdb(url.c_str());
    bool ok = PQstatus(connection) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(connection, sql.c_str());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok) {
            error = PQresultErrorMessage(result);
        }
        PQclear(result);
    } else {
        error = PQerrorMessage(connection);
    }
    PQfinish(connection);
    return ok;
}

// A fresh, empty store for one test: ":memory:" for SQLite (or a file in `folder` when given, for
// tests whose server opens several connections), a schema of its own for PostgreSQL. `location` is
// what `bbs::openDatabase`, `--db` or `--database` take; empty when PostgreSQL is not there.
class TestStore {
public:
    explicit TestStore(Backend backend, const std::filesystem::path& folder = {})
        : backend(backend)
    {
        if (backend == Backend::sqlite) {
            location = folder.empty() ? ":memory:" : (folder / "bonbrix.sqlite").string();
            return;
        }
        cluster = clusterUrl(problem);
        if (cluster.empty()) {
            return;
        }
        std::random_device random;
        char name[24];
        std::snprintf(name, sizeof name, "test_%08x%08x", random(), random());
        schema = name;
        if (!onCluster(cluster, "CREATE SCHEMA " + schema, problem)) {
            schema.clear();
            return;
        }
        location = cluster + (cluster.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
    }
    ~TestStore()
    {
        if (!schema.empty()) {
            std::string ignored;
            (void)onCluster(cluster, "DROP SCHEMA " + schema + " CASCADE", ignored);
        }
    }
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    // Why there is no PostgreSQL store; tests fail with it, or skip when allowed.
    bool ready() const { return !location.empty(); }
    const std::string& why() const { return problem; }

    Backend backend;
    std::string location;
    // The cluster's own address (for a test that reaches past its schema); empty for SQLite.
    std::string cluster;
    std::string schema;

private:
    std::string problem;
};

// In a test body or SetUp: fails (or skips, when allowed) when the store could not be made.
#define BONBRIX_REQUIRE_STORE(store)                                                                                   \
    do {                                                                                                               \
        if (!(store).ready()) {                                                                                        \
            if (::testing_support::postgresMaySkip()) {                                                                \
                GTEST_SKIP() << "PostgreSQL skipped (BONBRIX_SKIP_POSTGRES=1): " << (store).why();                     \
            }                                                                                                          \
            FAIL() << "no PostgreSQL store: " << (store).why();                                                        \
        }                                                                                                              \
    } while (false)

} // namespace testing_support
