#include "bbs/HttpServer.h"

#include "bbs/Avatar.h"
#include "bbs/GameApi.h"
#include "bbs/Seeding.h"
#include "bbs/SocialApi.h"
#include "bbs/SocialSimulator.h"
#include "bbs/StoreSimulator.h"
#include "bbs/WebPages.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>

namespace bbs {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxBody = 64 * 1024;
constexpr std::uintmax_t maxServedFile = 64u * 1024 * 1024;

thread_local std::chrono::steady_clock::time_point requestStart;

Form queryOf(const httplib::Request& request)
{
    const auto mark = request.target.find('?');
    return mark == std::string::npos ? Form() : parseFormText(std::string_view(request.target).substr(mark + 1));
}

// Body fields first; query fields fill in what the body does not have.
Form formOf(const httplib::Request& request)
{
    Form form = parseFormText(request.body);
    for (auto& [key, value] : queryOf(request)) {
        form.emplace(key, value);
    }
    return form;
}

void send(httplib::Response& response, const Reply& reply)
{
    response.status = reply.httpStatus;
    response.set_content(reply.body, reply.contentType.c_str());
}

} // namespace

const Clock& HttpServer::systemClock()
{
    static const SystemClock clock;
    return clock;
}

HttpServer::HttpServer(Settings serverSettings, const Clock& serverClock)
    : settings(std::move(serverSettings))
    , clock(serverClock)
{
}

HttpServer::~HttpServer()
{
    stop();
}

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

bool HttpServer::start(std::string& error)
{
    std::string path = settings.databasePath;
    if (path.empty()) {
        std::error_code ignored;
        fs::create_directories(settings.dataFolder, ignored);
        path = (fs::path(settings.dataFolder) / "bonbrix.sqlite").string();
    }
    if (!db.open(path)) {
        error = "cannot open database " + path + ": " + db.errorText();
        return false;
    }
    databaseFile = path == ":memory:" ? std::string() : path;
    std::vector<std::string> warnings;
    ctx = std::make_unique<ServerContext>(
        ServerContext { db, settings, loadContentCatalog(settings.contentFolder, warnings), clock, "" });
    for (const auto& warning : warnings) {
        log(warning);
    }

    server = std::make_unique<httplib::Server>();
    const int threads = settings.threads;
    server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server->set_payload_max_length(maxBody);
    server->set_keep_alive_max_count(1000);
    server->set_keep_alive_timeout(settings.keepAliveSeconds);
    server->set_tcp_nodelay(true);
    // The library listens with a backlog of 5, which drops connections when many clients arrive at
    // once; the listening socket is remembered here and given the system's backlog after binding.
    // SO_REUSEADDR only: two servers must never share one fixed port.
    int listening = -1;
    server->set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    routes();
    boundPort = settings.port == 0 ? server->bind_to_any_port(settings.host)
                                   : (server->bind_to_port(settings.host, settings.port) ? settings.port : -1);
    if (boundPort <= 0) {
        error = "cannot listen on " + settings.host + ":" + std::to_string(settings.port);
        server.reset();
        return false;
    }
    if (listening >= 0) {
        ::listen(listening, SOMAXCONN);
    }
    ctx->publicBase = baseUrl();
    if (settings.seed == "demo") {
        std::lock_guard lock(db.mutex());
        SocialSimulator(*ctx).seedDemo();
    }
    if (!settings.seedFile.empty()) {
        std::ifstream in(settings.seedFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::lock_guard lock(db.mutex());
        const std::string problem = in ? applySeed(*ctx, text.str()) : "cannot be read";
        if (!problem.empty()) {
            error = "test data " + settings.seedFile + ": " + problem;
            server.reset();
            return false;
        }
    }
    serving = std::thread([this] { server->listen_after_bind(); });
    return true;
}

void HttpServer::stop()
{
    if (server && serving.joinable()) {
        // A stop that comes before the serving thread has started listening would be lost.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server->is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        server->stop();
        endIdleConnections();
    }
    if (serving.joinable()) {
        serving.join();
    }
}

void HttpServer::endIdleConnections() const
{
    // The library lets a worker wait out the whole keep-alive time on an idle connection before it
    // notices the stop. Shutting the reading side of every connection accepted on our port ends that
    // wait at once; a response being written still goes out.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local {};
        socklen_t localSize = sizeof local;
        sockaddr_storage peer {};
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
            continue;
        }
        int localPort = -1;
        if (local.ss_family == AF_INET) {
            localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        } else if (local.ss_family == AF_INET6) {
            localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
        }
        if (localPort == boundPort) {
            ::shutdown(fd, SHUT_RD);
        }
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

HttpServer::Reader* HttpServer::reader()
{
    if (databaseFile.empty()) {
        return nullptr;
    }
    std::lock_guard lock(readersLock);
    auto& slot = readers[std::this_thread::get_id()];
    if (!slot) {
        auto made = std::make_unique<Reader>();
        if (!made->db.open(databaseFile)) {
            log("cannot open a read connection: " + made->db.errorText());
            readers.erase(std::this_thread::get_id());
            return nullptr;
        }
        made->ctx = std::make_unique<ServerContext>(
            ServerContext { made->db, settings, ctx->catalog, clock, ctx->publicBase });
        slot = std::move(made);
    }
    return slot.get();
}

void HttpServer::serveContent(const httplib::Request& request, httplib::Response& response)
{
    const std::string relative = request.matches[1];
    const auto file = resolveContentFile(settings.contentFolder, relative);
    std::error_code sizeError;
    if (file && fs::file_size(*file, sizeError) <= maxServedFile && !sizeError) {
        std::ifstream in(*file, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        if (in) {
            response.set_content(data.str(), contentTypeFor(*file));
            return;
        }
    }
    // Social users without a picture file get a generated one.
    if (relative.rfind("avatars/", 0) == 0 && relative.size() > 12 && relative.ends_with(".png")
        && isSafeRelativePath(relative) && relative.find('/', 8) == std::string::npos) {
        response.set_content(makeAvatarPng(relative.substr(8, relative.size() - 12)), "image/png");
        return;
    }
    response.status = 404;
    response.set_content("not found\n", "text/plain");
}

void HttpServer::routes()
{
    server->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Only the method, the path without its query, the status and the time: never fields or bodies,
    // which carry session ids, tokens, receipts and signatures.
    server->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart);
        char line[96];
        std::snprintf(line, sizeof line, " %d %.2fms", response.status, elapsed.count());
        log(request.method + " " + request.path.substr(0, 200) + line);
    });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        send(response, Reply { 500, fail(code::badField, "internal error").body, "application/json" });
    });
    server->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) {
            return;
        }
        const std::string message = response.status == 413 ? "request too large" : "not found";
        const bool api = request.path.rfind("/" + settings.apiPrefix + "/", 0) == 0
            || request.path.rfind("/store/", 0) == 0 || request.path.rfind("/social/", 0) == 0;
        if (api) {
            response.set_content(fail(code::badField, message).body, "application/json");
        } else {
            response.set_content(message + "\n", "text/plain");
        }
    });

    // Handlers get the context to work in: the shared one (under the write lock) or, for read-only
    // calls, the worker's own reader inside one read transaction.
    using Handler = std::function<Reply(ServerContext&, const Form&)>;
    auto game = [](Reply (GameApi::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (GameApi(c).*method)(form); };
    };
    auto social = [](Reply (SocialApi::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (SocialApi(c).*method)(form); };
    };
    enum class Access { Read, Write };
    auto add
        = [this](const std::string& method, const std::string& path, Handler handler, bool withForm, Access access) {
              const bool simulator = path.rfind("/store/", 0) == 0 || path.rfind("/social/", 0) == 0;
              auto run = [this, handler, withForm, access, simulator](const httplib::Request& request,
                                                                      httplib::Response& response) {
                  if (simulator && !settings.openSimulators && !isLoopbackAddress(request.remote_addr)) {
                      send(response,
                           Reply { 403, fail(code::badField, "simulators answer local peers only").body,
                                   "application/json" });
                      return;
                  }
                  const Form form = withForm ? formOf(request) : queryOf(request);
                  if (access == Access::Read) {
                      if (Reader* own = reader()) {
                          const bool snapshot = own->db.exec("BEGIN");
                          send(response, handler(*own->ctx, form));
                          if (snapshot) {
                              (void)own->db.exec("COMMIT");
                          }
                          return;
                      }
                  }
                  std::lock_guard lock(db.mutex());
                  send(response, handler(*ctx, form));
              };
              if (method == "POST") {
                  server->Post(path, run);
              } else {
                  server->Get(path, run);
              }
          };
    const std::string api = "/" + settings.apiPrefix + "/";
    constexpr auto read = Access::Read;
    constexpr auto write = Access::Write;
    add("POST", api + "account/login", game(&GameApi::login), true, write);
    add("POST", api + "game/status", game(&GameApi::status), true, read);
    add("POST", api + "account/update", game(&GameApi::updateAccount), true, write);
    add("POST", api + "game/retrieve_data", game(&GameApi::retrieveData), true, read);
    add("POST", api + "props/use", game(&GameApi::useItem), true, write);
    add("POST", api + "game/open_chapter", game(&GameApi::openChapter), true, write);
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
    add(
        "GET", "/terms_en.html", [](ServerContext& c, const Form&) { return WebPages(c).terms(); }, false, read);

    auto store = [](Reply (StoreSimulator::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (StoreSimulator(c).*method)(form); };
    };
    add(
        "GET", "/store/products", [](ServerContext& c, const Form&) { return StoreSimulator(c).productsCall(); }, false,
        read);
    add("POST", "/store/purchase", store(&StoreSimulator::purchaseCall), true, write);
    add(
        "GET", "/store/purchases", [](ServerContext& c, const Form&) { return StoreSimulator(c).purchasesCall(); },
        false, read);
    add("POST", "/store/consume", store(&StoreSimulator::consumeCall), true, write);

    auto sim = [](Reply (SocialSimulator::*method)(const Form&)) -> Handler {
        return [method](ServerContext& c, const Form& form) { return (SocialSimulator(c).*method)(form); };
    };
    add(
        "GET", "/social/users", [](ServerContext& c, const Form&) { return SocialSimulator(c).usersPage(); }, false,
        read);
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

    if (settings.testRoutes) {
        testRoutes();
    }

    server->Get("/content/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
        serveContent(request, response);
    });
}

void HttpServer::testRoutes()
{
    // Test runs only (off by default), and only for peers on this machine.
    auto local = [](const httplib::Request& request, httplib::Response& response) {
        if (isLoopbackAddress(request.remote_addr)) {
            return true;
        }
        send(response,
             Reply { 403, fail(code::badField, "test routes answer local peers only").body, "application/json" });
        return false;
    };
    server->Post("/test/seed", [this, local](const httplib::Request& request, httplib::Response& response) {
        if (!local(request, response)) {
            return;
        }
        std::lock_guard lock(db.mutex());
        const std::string problem = applySeed(*ctx, request.body);
        send(response, problem.empty() ? okReply() : fail(code::badField, problem));
    });
    // "now" sets the clock to that many seconds since the epoch, "advance" moves it; both answer "now".
    server->Post("/test/clock", [this, local](const httplib::Request& request, httplib::Response& response) {
        if (!local(request, response)) {
            return;
        }
        const Form form = formOf(request);
        constexpr std::int64_t limit = 100LL * 365 * 86400;
        const auto now = form.count("now") ? parseNumber(form.at("now"), 0, 4 * limit) : std::nullopt;
        const auto advance = form.count("advance") ? parseNumber(form.at("advance"), 0, limit) : std::nullopt;
        if (!testClock || (form.count("now") && !now) || (form.count("advance") && !advance)) {
            send(response, fail(code::badField, testClock ? "bad now or advance" : "the clock is not settable"));
            return;
        }
        if (now) {
            testClock->set(*now);
        }
        if (advance) {
            testClock->advance(*advance);
        }
        send(response, jsonReply(code::ok, [&](JsonWriter& w) { put(w, "now", testClock->nowSeconds()); }));
    });
}

} // namespace bbs
