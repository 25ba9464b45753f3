#pragma once

#include "bbs/Accounts.h"
#include "bbs/Clock.h"
#include "bbs/Database.h"
#include "bbs/Settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bbs {

namespace http {
class Transport;
struct Request;
struct Response;
} // namespace http

// The whole server on one listener: the game API under the API prefix, the content server under
// "/content/", the store simulator under "/store/", the social simulator under "/social/" and the
// web pages. `start` binds and serves on a background thread, so tests and the program use it alike.
class HttpServer {
public:
    explicit HttpServer(Settings settings, const Clock& clock = systemClock());
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Opens the database, reads the content folder, binds the port and starts serving. On failure
    // `error` says why and nothing is left running.
    [[nodiscard]] bool start(std::string& error);
    // Stops accepting, lets running requests finish and joins the serving thread. Safe to call twice.
    void stop();

    int port() const { return boundPort; }
    std::string baseUrl() const; // "http://HOST:PORT"
    std::string apiBaseUrl() const { return baseUrl() + "/" + settings.apiPrefix + "/"; }
    std::string contentBaseUrl() const { return baseUrl() + "/content/"; }

    // Receives every log line (one per request, and start-up warnings). Set before `start`.
    void setLogSink(std::function<void(const std::string&)> sink) { logSink = std::move(sink); }

    static const Clock& systemClock();

    // The clock that "/test/clock" moves (the test routes on); it should be the server's clock.
    void setTestClock(AdjustableClock* clock) { testClock = clock; }

    // True for addresses of this machine's loopback interface (IPv4 127/8, ::1, and 127/8 mapped
    // into IPv6). The simulators answer only such peers unless `Settings::openSimulators` is set.
    static bool isLoopbackAddress(std::string_view address);

private:
    // A worker thread's own connection for read-only calls, which then run side by side (the
    // database is in WAL mode); writes all go through `db` under its lock.
    struct Reader {
        std::unique_ptr<Database> db;
        std::unique_ptr<ServerContext> ctx;
    };
    // The reader of worker thread `worker`, opened on first use and only ever used by that thread;
    // null for an in-memory database, which has only one connection, and outside the workers (-1).
    Reader* reader(int worker);

    enum class Access { read, write };
    // Runs one call's `work` on a store connection. SQLite: a read on the worker's reader inside one
    // read transaction, a write on the shared connection under its lock. PostgreSQL: on a pooled
    // connection (a read inside a read-only snapshot), run again when the database asks for that.
    Reply onStore(int worker, Access access, const std::function<Reply(ServerContext&)>& work);
    std::unique_ptr<ServerContext> makeContext(Database& store) const;

    using Route = std::function<void(int worker, const http::Request&, http::Response&)>;
    void routes();
    void testRoutes();
    void handle(int worker, const http::Request& request, http::Response& response);
    void log(const std::string& line) const;
    void serveContent(const http::Request& request, http::Response& response) const;
    bool isApiPath(const std::string& path) const;

    Settings settings;
    const Clock& clock;
    // SQLite: the connection every write goes through, and its context.
    std::unique_ptr<Database> db;
    std::unique_ptr<ServerContext> ctx;
    // PostgreSQL: the connections every call takes one of.
    std::unique_ptr<class StorePool> pool;
    ContentCatalog catalog;
    std::string publicBase;
    std::shared_ptr<LevelClocks> levelClocks = std::make_shared<LevelClocks>();
    std::string databaseFile; // empty for an in-memory database and for PostgreSQL
    std::filesystem::path contentRoot; // the content folder in canonical form; empty when it was missing
    std::vector<std::unique_ptr<Reader>> readers; // one slot per worker thread
    std::map<std::pair<std::string, std::string>, Route, std::less<>> table; // (method, path) -> route
    std::unique_ptr<http::Transport> transport;
    int boundPort = 0;
    std::function<void(const std::string&)> logSink;
    AdjustableClock* testClock = nullptr;
    // With the test routes on: requests handled so far, by method and path (any thread).
    std::mutex countsMutex;
    std::map<std::string, std::int64_t> requestCounts;
};

} // namespace bbs
