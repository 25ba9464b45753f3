/*
 * Turns the settings into a running HTTP server and carries each request from the transport to a
 * handler and back. start() opens the database, loads the catalog, fills the route table, binds
 * the port, seeds test data and only then starts the transport. A request enters handle(), which
 * looks up method and path in the table, then tries content files, then answers 404. Handlers
 * registered through routes() reach the database by way of onStore(), which picks a pooled
 * connection, the worker's own reader or the shared connection under its lock. The table and the
 * reader slots are set up before the transport starts, so workers look them up without a lock.
 */
#include "bbs/HttpServer.h"

#include "bbs/Avatar.h"
#include "bbs/Backends.h"
#include "bbs/GameApi.h"
#include "bbs/Seeding.h"
#include "bbs/SocialApi.h"
#include "bbs/SocialSimulator.h"
#include "bbs/StorePool.h"
#include "bbs/StoreSimulator.h"
#include "bbs/WebPages.h"

#include "bbs/HttpTransport.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace bbs {

namespace fs = std::filesystem;

namespace {

// 65536 bytes, handed to the transport as the limit on request bodies; content files sent out are
// not bound by it.
constexpr std::size_t maxBody = 64 * 1024;

// Body fields first; query fields fill in what the body does not have.
Form formOf(const http::Request& request, bool withBody)
{
    // emplace() leaves an existing key alone, which is what gives the body priority: body "a=1"
    // with query "a=2&b=3" yields a=1 and b=3. Without withBody the request body is not parsed at
    // all.
    Form form = withBody ? parseFormText(request.body) : Form();
    for (auto& [key, value] : parseFormText(request.query)) {
        form.emplace(key, value);
    }
    return form;
}

// Sets status, body and type but leaves the headers already on the response untouched.
void send(http::Response& response, Reply reply)
{
    response.status = reply.httpStatus;
    response.body = std::move(reply.body);
    response.contentType = std::move(reply.contentType);
}

// One "bytes=" range of a file of `size` bytes.
struct ByteRange {
    // Whole is the default, so parseRange() can return an untouched result for any header it
    // ignores. first and last are both inclusive and have meaning only for Part.
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Accepts plain digits only; an empty text, a sign or an inner space gives nullopt. The cap of 19
// digits rules out overflow without a check in the loop: 9999999999999999999 still fits in 64
// unsigned bits, while some numbers of 20 digits do not.
std::optional<std::uint64_t> rangeNumber(std::string_view text)
{
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Honours one range; a list of several is refused (416), since no client of this server asks for
// more and each one would cost a part header. A header that is not a byte range is ignored, as HTTP
// allows.
ByteRange parseRange(std::string_view header, std::uint64_t size)
{
    ByteRange result;
    constexpr std::string_view unit = "bytes=";
    if (header.rfind(unit, 0) != 0) {
        return result;
    }
    std::string_view range = header.substr(unit.size());
    while (!range.empty() && range.front() == ' ') {
        range.remove_prefix(1);
    }
    while (!range.empty() && range.back() == ' ') {
        range.remove_suffix(1);
    }
    if (range.find(',') != std::string_view::npos) {
        result.kind = ByteRange::Kind::Unsatisfiable;
        return result;
    }
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) {
        return result;
    }
    const auto from = range.substr(0, dash);
    const auto to = range.substr(dash + 1);
    // No first number means "the last N bytes": "bytes=-500" on a file of 2000 bytes gives 1500 to
    // 1999. If N exceeds the size, as with 500 on a file of 300 bytes, min() makes it the whole
    // file, 0 to 299.
    if (from.empty()) {
        const auto suffix = rangeNumber(to);
        if (!suffix) {
            return result;
        }
        // Neither case selects a byte, and with size 0 the subtraction size - 1 below would wrap
        // around.
        if (*suffix == 0 || size == 0) {
            result.kind = ByteRange::Kind::Unsatisfiable;
            return result;
        }
        result.kind = ByteRange::Kind::Part;
        result.first = size - std::min(*suffix, size);
        result.last = size - 1;
        return result;
    }
    const auto first = rangeNumber(from);
    // "500-" has no end; the largest value stands in for it and is cut to the last byte further
    // down.
    const auto last = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : rangeNumber(to);
    // A malformed or reversed range such as "9-3" counts as no range, so the whole file is sent
    // instead of a 416.
    if (!first || !last || *last < *first) {
        return result;
    }
    // Also catches an empty file, since any first is >= 0, so size - 1 below cannot wrap. With
    // size 1000, "1000-" is refused, while "990-2000" becomes 990 to 999.
    if (*first >= size) {
        result.kind = ByteRange::Kind::Unsatisfiable;
        return result;
    }
    result.kind = ByteRange::Kind::Part;
    result.first = *first;
    result.last = std::min(*last, size - 1); // a range past the end stops at the last byte
    return result;
}

} // namespace

// The static is built once, on first use and safely across threads, and lasts until the program
// ends, so the reference stays valid for whoever holds it.
const Clock& HttpServer::systemClock()
{
    static const SystemClock clock;
    return clock;
}

// Does no I/O and cannot report a failure; the database, content and port wait for start().
HttpServer::HttpServer(Settings serverSettings, const Clock& serverClock)
    : settings(std::move(serverSettings))
    , clock(serverClock)
{
}

// The transport's callbacks and the route handlers capture this, so the transport is stopped
// before the members they use are destroyed.
HttpServer::~HttpServer()
{
    stop();
}

// Can be called from worker threads too, for example by reader(), so a sink has to cope with
// concurrent calls.
void HttpServer::log(const std::string& line) const
{
    if (logSink) {
        logSink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

std::string HttpServer::baseUrl() const
{
    const std::string host = settings.host == "0.0.0.0" ? "127.0.0.1" : settings.host;
    return "http://" + host + ":" + std::to_string(boundPort);
}

// Takes publicBase as it stands at the time of the call. start() makes its first context before
// the port is known and has to set the field again; contexts made later get the final value.
std::unique_ptr<ServerContext> HttpServer::makeContext(Database& store) const
{
    auto made = std::make_unique<ServerContext>(ServerContext { store, settings, catalog, clock, publicBase });
    made->levelClocks = levelClocks;
    return made;
}

// Returns false with a text in error when the database cannot be opened, the port cannot be bound
// or the seed file fails. Content warnings and a read-only database are logged and do not stop the
// start.
bool HttpServer::start(std::string& error)
{
    // The URL wins over the path; with both empty, a SQLite file in the data folder is used, which
    // is the one case where the folder is created here.
    std::string path = settings.databaseUrl.empty() ? settings.databasePath : settings.databaseUrl;
    if (path.empty()) {
        std::error_code ignored;
        fs::create_directories(settings.dataFolder, ignored);
        path = (fs::path(settings.dataFolder) / "bonbrix.sqlite").string();
    }
    // A PostgreSQL URL carries a password: messages show it without.
    const std::string shown = redactedLocation(path);
    std::string openError;
    auto opened = openDatabase(path, openError);
    if (!opened) {
        error = "cannot open database " + shown + ": " + openError;
        return false;
    }
    const bool postgres = isPostgresUrl(path);
    // An empty name tells reader() to open no connection per worker. A second connection to
    // ":memory:" would see a different, empty database, and PostgreSQL calls go through the pool
    // instead.
    databaseFile = path == ":memory:" || postgres ? std::string() : path;
    std::vector<std::string> warnings;
    catalog = loadContentCatalog(settings.contentFolder, warnings);
    for (const auto& warning : warnings) {
        log(warning);
    }
    if (opened->isReadOnly()) {
        log("the database " + shown + " is read-only: every call that writes answers -1 \"storage failure\"");
    }
    // onStore() prefers the pool whenever there is one, so a pool left from an earlier start would
    // keep taking calls meant for the new database.
    pool.reset();
    db = std::move(opened);
    ctx = makeContext(*db);

    std::error_code noRoot;
    // Resolved once, links included, so that serveContent() need not resolve the root for each
    // file.
    contentRoot = fs::canonical(settings.contentFolder, noRoot);
    if (noRoot) {
        contentRoot.clear(); // resolved on each request then, should the folder appear later
    }

    http::Limits limits;
    limits.maxBody = maxBody;
    limits.threads = settings.threads;
    // A setting of 0 becomes an idle timeout of 10 ms, while 5 gives 5000 ms.
    limits.idleTimeout = settings.keepAliveSeconds == 0 ? std::chrono::milliseconds(10)
                                                        : std::chrono::milliseconds(1000 * settings.keepAliveSeconds);
    limits.headerTimeout = std::chrono::milliseconds(1000 * settings.requestTimeoutSeconds);
    limits.bodyTimeout = limits.headerTimeout;
    limits.maxConnections = static_cast<std::size_t>(settings.maxConnections);
    // Clearing first drops connections of an earlier start, which may point at another database
    // file. The new slots are empty, one per worker and at least one, and reader() fills them on
    // demand; the vector is not resized once workers run.
    readers.clear();
    readers.resize(static_cast<std::size_t>(std::max(1, settings.threads)));
    routes();
    transport = std::make_unique<http::Transport>(
        limits,
        [this](int worker, const http::Request& request, http::Response& response) {
            handle(worker, request, response);
        },
        [this](const http::LogEntry& entry) {
            // Only the method, the path without its query, the status and the time: never fields or
            // bodies, which carry session ids, tokens, receipts and signatures. Both texts come from
            // the peer and are escaped, so they can neither break the line nor forge another.
            char line[64];
            std::snprintf(line, sizeof line, " %d %.2fms", entry.status, entry.milliseconds);
            log(http::escapeForLog(entry.method, 16) + " " + http::escapeForLog(entry.path) + line);
        },
        [this](const std::string& requestPath, int status, const char* reason, http::Response& response) {
            // Errors the transport raises by itself never reach a handler, so they get their shape
            // here: the usual JSON failure for API paths, one line of text for the others.
            if (isApiPath(requestPath)) {
                send(response, Reply { status, fail(code::badField, reason).body, "application/json" });
            } else {
                response.body = std::string(reason) + "\n";
            }
        });
    boundPort = transport->listen(settings.host, settings.port, error);
    if (boundPort <= 0) {
        transport.reset();
        return false;
    }
    // Must follow listen(), because baseUrl() needs the bound port. It must also come before the
    // pool is made, as the pool's further contexts copy their base from publicBase through
    // makeContext().
    publicBase = settings.publicUrl.empty() ? baseUrl() : settings.publicUrl;
    ctx->publicBase = publicBase;
    if (postgres) {
        // Every call takes a connection of the pool; the one opened above is its first.
        const auto size = static_cast<std::size_t>(settings.databasePool > 0 ? settings.databasePool
                                                                             : std::max(1, settings.threads));
        // The moves below leave db and ctx null. From then on each call has to go through the
        // pool; the last branch of onStore() would dereference them.
        auto first = std::make_unique<StorePool::Slot>();
        first->db = std::move(db);
        first->ctx = std::move(ctx);
        // path is captured by value because the pool can call this factory long after start() has
        // returned.
        pool = std::make_unique<StorePool>(size, std::move(first), [this, path] {
            auto slot = std::make_unique<StorePool::Slot>();
            slot->db = postgresConnection(path);
            slot->ctx = makeContext(*slot->db);
            return slot;
        });
    }
    // Worker -1 stands for a call from outside the workers. Demo data goes in before the seed
    // file, so the file is applied on top of it.
    if (settings.seed == "demo") {
        (void)onStore(-1, Access::write, [](ServerContext& c) {
            SocialSimulator(c).seedDemo();
            return okReply();
        });
    }
    if (!settings.seedFile.empty()) {
        std::ifstream in(settings.seedFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Stays in place if the file cannot be opened, as applySeed() is then not called.
        // Otherwise applySeed() overwrites it, and an empty text means success.
        std::string problem = "cannot be read";
        if (in) {
            (void)onStore(-1, Access::write, [&](ServerContext& c) {
                problem = applySeed(c, text.str());
                return okReply();
            });
        }
        if (!problem.empty()) {
            error = "test data " + settings.seedFile + ": " + problem;
            // The port is already bound at this point; dropping the transport gives it up and
            // leaves nothing for stop() to do.
            transport.reset();
            return false;
        }
    }
    transport->start();
    return true;
}

// Does nothing while there is no transport, as before start() or after a failed bind or seed. The
// database connections stay open.
void HttpServer::stop()
{
    if (transport) {
        transport->stop();
    }
}

bool HttpServer::isLoopbackAddress(std::string_view address)
{
    if (address == "::1") {
        return true;
    }
    if (address.rfind("::ffff:", 0) == 0) {
        address.remove_prefix(7);
    }
    return address.rfind("127.", 0) == 0;
}

// Opens the worker's connection on first use. Null means "use the shared connection", which is
// also the fallback when opening fails; the slot then stays empty and the next call tries again.
// No lock is taken, so a worker number must not be in use by two threads at once.
HttpServer::Reader* HttpServer::reader(int worker)
{
    if (databaseFile.empty() || worker < 0) {
        return nullptr;
    }
    auto& slot = readers[static_cast<std::size_t>(worker)];
    if (!slot) {
        auto made = std::make_unique<Reader>();
        std::string openError;
        made->db = openDatabase(databaseFile, openError);
        if (!made->db) {
            log("cannot open a read connection: " + openError);
            return nullptr;
        }
        made->ctx = makeContext(*made->db);
        slot = std::move(made);
    }
    return slot.get();
}

// Decides only the form of error answers, JSON or plain text, not the routing. The closing slash
// matters: with the prefix "api", "/api/x" matches and "/apix" does not.
bool HttpServer::isApiPath(const std::string& path) const
{
    return path.rfind("/" + settings.apiPrefix + "/", 0) == 0 || path.rfind("/store/", 0) == 0
        || path.rfind("/social/", 0) == 0;
}

void HttpServer::serveContent(const http::Request& request, http::Response& response) const
{
    // Relies on handle() having checked the "/content/" prefix; a shorter path would make substr()
    // throw.
    const std::string relative = request.path.substr(std::string_view("/content/").size());
    const auto file = contentRoot.empty() ? resolveContentFile(settings.contentFolder, relative)
                                          : resolveInCanonicalFolder(contentRoot, relative);
    if (file) {
        // Type and size are then read from the open descriptor rather than the path, so they
        // describe the very file that gets sent even if the path is replaced in between.
        const int descriptor = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info { };
        if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
            // Streamed from the file as the peer reads it, whatever its size.
            const auto size = static_cast<std::uint64_t>(info.st_size);
            response.contentType = contentTypeFor(*file);
            response.headers.emplace_back("Accept-Ranges", "bytes");
            const ByteRange range = parseRange(request.range, size);
            if (range.kind == ByteRange::Kind::Unsatisfiable) {
                ::close(descriptor);
                response.status = 416;
                response.contentType = "text/plain";
                response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            // From here the descriptor belongs to the response, so this path does not close it,
            // unlike the others.
            response.file.descriptor = descriptor;
            response.file.length = size;
            if (range.kind == ByteRange::Kind::Part) {
                response.status = 206;
                response.file.offset = range.first;
                // Both ends are inclusive, hence the + 1: first 0 and last 99 of 1000 bytes give a
                // length of 100 and the header "bytes 0-99/1000".
                response.file.length = range.last - range.first + 1;
                response.headers.emplace_back("Content-Range",
                                              "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last)
                                                  + "/" + std::to_string(size));
            }
            return;
        }
        // Reached when the path opened but is a folder or another special file, or when fstat()
        // failed.
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    // Social users without a picture file get a generated one.
    if (relative.rfind("avatars/", 0) == 0 && relative.size() > 12 && relative.ends_with(".png")
        && isSafeRelativePath(relative) && relative.find('/', 8) == std::string::npos) {
        // 8 is the length of "avatars/" and 12 adds the 4 of ".png", so "avatars/42.png" passes
        // "42". The size test above ensures at least one character is left, and the search for a
        // slash from position 8 keeps out subfolders.
        response.body = makeAvatarPng(relative.substr(8, relative.size() - 12));
        response.contentType = "image/png";
        return;
    }
    response.status = 404;
    response.body = "not found\n";
}

// Tries an exact route first, then content files, then 404. HEAD runs the GET route and is counted
// as GET. A known path with the wrong method finds no route and ends as 404 as well.
void HttpServer::handle(int worker, const http::Request& request, http::Response& response)
{
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    if (settings.testRoutes) {
        std::lock_guard lock(countsMutex);
        ++requestCounts[method + " " + request.path];
    }
    try {
        if (const auto route = table.find(std::make_pair(method, request.path)); route != table.end()) {
            route->second(worker, request, response);
            return;
        }
        if (method == "GET" && request.path.rfind("/content/", 0) == 0) {
            serveContent(request, response);
            return;
        }
        response.status = 404;
        if (isApiPath(request.path)) {
            send(response, Reply { 404, fail(code::badField, "not found").body, "application/json" });
        } else {
            response.body = "not found\n";
        }
    } catch (const std::exception&) {
        // Starts over, so that a status or headers set before the exception do not mix with the
        // error answer. The exception's own text is not sent.
        response = http::Response {};
        send(response, Reply { 500, fail(code::badField, "internal error").body, "application/json" });
    }
}

// Runs work against one connection, chosen by database kind and access. On the pool, work can run
// up to 10 times for one request, so anything it writes outside the database must be assigned
// afresh on each run, not added to.
Reply HttpServer::onStore(int worker, Access access, const std::function<Reply(ServerContext&)>& work)
{
    // A call whose statements failed answers the storage failure, whatever the rule made of the
    // missing rows (never, say, "session expired" while the database is away). Pages keep their own.
    auto checked = [](Database& store, Reply reply) {
        if (store.failure() != Failure::none && reply.contentType == "application/json") {
            return storageFailure();
        }
        return reply;
    };
    if (pool) {
        // Run again when the database asks for it (a serialization failure or a deadlock rolled the
        // work back) or when the connection had closed while idle: in both cases nothing of the call
        // took effect. Every call keeps its writes in one transaction (or one statement), so running
        // it again is the same call.
        constexpr int attempts = 10;
        for (int attempt = 1;; ++attempt) {
            Reply reply;
            Failure failure = Failure::none;
            {
                // The inner block ends the lease before the pause below, so a waiting call does
                // not keep a connection from the others.
                auto lease = pool->acquire();
                Database& store = *lease->db;
                store.prepareForCall();
                if (access == Access::read) {
                    // All queries of a read see one state of the data. If the snapshot cannot
                    // begin, work is not run. Writes get no transaction here, because they open
                    // their own.
                    Transaction snapshot(store, TransactionKind::readSnapshot);
                    reply = snapshot.began() ? work(*lease->ctx) : storageFailure();
                    if (snapshot.began()) {
                        (void)snapshot.commit();
                    }
                } else {
                    reply = work(*lease->ctx);
                }
                failure = store.failure();
                reply = checked(store, std::move(reply));
            }
            // On the last attempt the reply goes out as it is; for JSON, checked() has already
            // turned it into the storage failure.
            if (failure != Failure::retry || attempt == attempts) {
                return reply;
            }
            // A short, growing, uneven pause, so that the calls that collided do not collide again.
            thread_local std::minstd_rand jitter(std::random_device {}());
            // Waits 500 to 1499 microseconds after the first attempt and 4500 to 5499 after the
            // ninth, so all nine pauses together stay under 32 ms. The generator is per thread and
            // needs no lock.
            std::this_thread::sleep_for(std::chrono::microseconds(500 * attempt + jitter() % 1000));
        }
    }
    if (access == Access::read) {
        // Reads on a SQLite file use the worker's own connection and so do not wait for the mutex
        // that writes hold.
        if (Reader* own = reader(worker)) {
            own->db->prepareForCall();
            const bool snapshot = own->db->begin(TransactionKind::readSnapshot);
            Reply reply = work(*own->ctx);
            if (snapshot) {
                (void)own->db->commit();
            }
            return checked(*own->db, std::move(reply));
        }
    }
    // Takes writes, and reads that have no reader, such as those on an in-memory database. The
    // lock covers the failure check too, since another call on the same connection could change
    // that state.
    std::lock_guard lock(db->mutex());
    db->prepareForCall();
    return checked(*db, work(*ctx));
}

void HttpServer::routes()
{
    table.clear();
    // Handlers get the context to work in: the shared one (under the write lock) or, for read-only
    // calls, the worker's own reader inside one read transaction.
    using Handler = std::function<Reply(ServerContext&, const Form&)>;
    // Wraps a member function as a Handler. The API object is built anew around the given context
    // for each call, so it can keep nothing from one call to the next.
    auto game = [](Reply (GameApi::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (GameApi(c).*method)(form); };
    };
    auto social = [](Reply (SocialApi::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (SocialApi(c).*method)(form); };
    };
    auto add = [this](const std::string& method, const std::string& path, Handler handler, bool withForm,
                      Access access) {
        const bool simulator = path.rfind("/store/", 0) == 0 || path.rfind("/social/", 0) == 0;
        // The lambda outlives add(), so it copies the handler and flags. Registering the same
        // method and path again would replace the earlier entry.
        table[std::make_pair(method, path)] = [this, handler, withForm, access, simulator](
                                                  int worker, const http::Request& request, http::Response& response) {
            // Checked before the form is parsed or the database is touched. It covers any route
            // under /store/ or /social/ through the flag computed from its path.
            if (simulator && !settings.openSimulators && !isLoopbackAddress(request.remoteAddress)) {
                send(
                    response,
                    Reply { 403, fail(code::badField, "simulators answer local peers only").body, "application/json" });
                return;
            }
            const Form form = formOf(request, withForm);
            send(response, onStore(worker, access, [&](ServerContext& c) { return handler(c, form); }));
        };
    };
    const std::string api = "/" + settings.apiPrefix + "/";
    constexpr auto read = Access::read;
    constexpr auto write = Access::write;
    // The flag true parses the body as a form; false leaves only the query. Register a handler as
    // write if it can change a row: read calls run inside a read snapshot, possibly on a
    // connection of their own and beside other calls.
    add("POST", api + "account/login", game(&GameApi::login), true, write);
    add("POST", api + "game/status", game(&GameApi::status), true, read);
    add("POST", api + "account/update", game(&GameApi::updateAccount), true, write);
    add("POST", api + "game/retrieve_data", game(&GameApi::retrieveData), true, read);
    add("POST", api + "props/use", game(&GameApi::useItem), true, write);
    add("POST", api + "game/open_chapter", game(&GameApi::openChapter), true, write);
    // The HTTP method does not settle the access: this GET writes, while several POST calls here
    // only read.
    add("GET", api + "event/coin30_ingame", game(&GameApi::bonus), false, write);
    add("POST", api + "account/charge", game(&GameApi::charge), true, write);
    add("POST", api + "game/request_list", social(&SocialApi::requestList), true, read);
    add("POST", api + "game/approve_request", social(&SocialApi::approveRequest), true, write);
    add("POST", api + "freebite/count", social(&SocialApi::freeBiteCount), true, read);
    add("POST", api + "freebite/use", social(&SocialApi::freeBiteUse), true, write);
    add("POST", api + "freebite/request", social(&SocialApi::freeBiteRequest), true, write);
    add("GET", api + "event/im_link", social(&SocialApi::shareLink), false, read);
    add("POST", api + "map/ranking_info", social(&SocialApi::mapRanking), true, read);
    add("POST", api + "map/chapter_info", social(&SocialApi::mapChapterInfo), true, read);

    auto pages = [](Reply (WebPages::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (WebPages(c).*method)(form); };
    };
    add("GET", api + "event/gift_list", pages(&WebPages::giftList), false, read);
    add("GET", api + "mobile/feedback", pages(&WebPages::feedbackForm), false, read);
    add("POST", api + "mobile/feedback", pages(&WebPages::feedbackSubmit), true, write);
    add("GET", api + "event/share", pages(&WebPages::sharedContent), false, read);
    // terms() takes no form, so it does not fit the pointer type pages() expects and needs its own
    // lambda; usersPage(), feedCall() and productsCall() are wrapped for the same reason.
    add(
        "GET", "/terms_en.html", [](ServerContext& c, const Form&) { return WebPages(c).terms(); }, false, read);

    auto store = [](Reply (StoreSimulator::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (StoreSimulator(c).*method)(form); };
    };
    add(
        "GET", "/store/products", [](ServerContext& c, const Form&) { return StoreSimulator(c).productsCall(); }, false,
        read);
    add("POST", "/store/purchase", store(&StoreSimulator::purchaseCall), true, write);
    add("GET", "/store/purchases", store(&StoreSimulator::purchasesCall), false, read);
    add("POST", "/store/consume", store(&StoreSimulator::consumeCall), true, write);

    auto sim = [](Reply (SocialSimulator::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (SocialSimulator(c).*method)(form); };
    };
    add(
        "GET", "/social/users", [](ServerContext& c, const Form&) { return SocialSimulator(c).usersPage(); }, false,
        read);
    // The method is part of the key, so this entry and the GET on the same path live side by side.
    add("POST", "/social/users", sim(&SocialSimulator::createUserCall), true, write);
    add("POST", "/social/friends", sim(&SocialSimulator::friendsCall), true, write);
    add("POST", "/social/login", sim(&SocialSimulator::signInCall), true, write);
    add("POST", "/social/revoke", sim(&SocialSimulator::revokeCall), true, write);
    add("POST", "/social/me", sim(&SocialSimulator::meCall), true, read);
    add("POST", "/social/request_dialog", sim(&SocialSimulator::requestDialogCall), true, read);
    add("POST", "/social/feed", sim(&SocialSimulator::postCall), true, write);
    add(
        "GET", "/social/feed", [](ServerContext& c, const Form&) { return SocialSimulator(c).feedCall(); }, false,
        read);
    // With the setting off these paths are not in the table at all and answer 404.
    if (settings.testRoutes) {
        testRoutes();
    }
}

// These handlers go into the table directly, without add(), since they need the raw body or the
// server's own members. Nothing checks the peer for them, so each has to call local() first.
void HttpServer::testRoutes()
{
    // Test runs only (off by default), and only for peers on this machine.
    auto local = [](const http::Request& request, http::Response& response) {
        if (isLoopbackAddress(request.remoteAddress)) {
            return true;
        }
        send(response,
             Reply { 403, fail(code::badField, "test routes answer local peers only").body, "application/json" });
        return false;
    };
    table[std::make_pair(std::string("POST"), std::string("/test/seed"))]
        = [this, local](int, const http::Request& request, http::Response& response) {
              if (!local(request, response)) {
                  return;
              }
              std::string problem;
              // problem is assigned on each run, so after a retry it holds the result of the last
              // one.
              const Reply stored = onStore(-1, Access::write, [&](ServerContext& c) {
                  problem = applySeed(c, request.body);
                  return problem.empty() ? okReply() : fail(code::badField, problem);
              });
              send(response, Reply(stored));
          };
    // How many requests each method and path got so far (this one included), e.g.
    // {"requests": {"POST /api/account/charge": 4, ...}}.
    table[std::make_pair(std::string("GET"), std::string("/test/requests"))]
        = [this, local](int, const http::Request& request, http::Response& response) {
              if (!local(request, response)) {
                  return;
              }
              std::map<std::string, std::int64_t> counts;
              {
                  // Copies under the lock and writes the JSON afterwards, so requests being
                  // counted in handle() do not wait for it.
                  std::lock_guard lock(countsMutex);
                  counts = requestCounts;
              }
              send(response, jsonReply(code::ok, [&](JsonWriter& w) {
                       w.Key("requests");
                       w.StartObject();
                       for (const auto& [what, count] : counts) {
                           put(w, what.c_str(), count);
                       }
                       w.EndObject();
                   }));
          };
    // "now" sets the clock to that many seconds since the epoch, "advance" moves it; both answer "now".
    table[std::make_pair(std::string("POST"), std::string("/test/clock"))]
        = [this, local](int, const http::Request& request, http::Response& response) {
              if (!local(request, response)) {
                  return;
              }
              const Form form = formOf(request, true);
              // 3,153,600,000 seconds, about 100 years. "advance" may go up to that and "now" up
              // to four times as much; neither may be negative, so "advance" cannot turn the clock
              // back.
              constexpr std::int64_t limit = 100LL * 365 * 86400;
              const auto now = form.count("now") ? parseNumber(form.at("now"), 0, 4 * limit) : std::nullopt;
              const auto advance = form.count("advance") ? parseNumber(form.at("advance"), 0, limit) : std::nullopt;
              // A field that is present but did not parse is an error, while an absent one is
              // fine; with neither, the call just reports the time. Both are checked before the
              // clock is touched, so a bad "advance" does not leave "now" applied.
              if (!testClock || (form.count("now") && !now) || (form.count("advance") && !advance)) {
                  send(response, fail(code::badField, testClock ? "bad now or advance" : "the clock is not settable"));
                  return;
              }
              if (now) {
                  testClock->set(*now);
              }
              // Applied after "now", so now=1000 with advance=60 ends at 1060.
              if (advance) {
                  testClock->advance(*advance);
              }
              send(response, jsonReply(code::ok, [&](JsonWriter& w) { put(w, "now", testClock->nowSeconds()); }));
          };
}

} // namespace bbs
