// The whole server over loopback: concurrency of charges, the content server, the envelope for bad
// requests, the request log and the web pages.

#include "ServerFixture.h"

#include "bbs/HttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

// Starts a real server for each test, on temporary folders and a free-standing manual clock, and
// talks to it through sockets. Client helpers below send the requests, while the server's log
// lines are collected in memory for the log test.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeContent(content.path, 2, false);
        // Decoys for the content test: a file in a dot folder, a file outside the served folder,
        // and a link inside it that leads to the outside file. None of them may be served.
        writeFile(content.path / ".hidden" / "secret.txt", "hidden");
        writeFile(outside.path / "outside.txt", "outside the content folder");
        std::filesystem::create_symlink(outside.path / "outside.txt", content.path / "link.txt");
        bbs::Settings settings;
        settings.databasePath = (data.path / "bonbrix.sqlite").string(); // reads then use their own connections
        settings.contentFolder = content.path.string();
        settings.threads = 16;
        settings.keepAliveSeconds = 0;
        server = std::make_unique<bbs::HttpServer>(settings, clock);
        // The sink is called while the server handles requests on its own threads, so the list is
        // guarded by a mutex. It captures this, which ties the server's life to that of the
        // fixture.
        server->setLogSink([this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on a
        // started server and a valid port.
        ASSERT_TRUE(server->start(error)) << error;
    }

    // Returns a new client each time, so the sender threads do not share one. The port is known
    // only once the server has started. The read timeout turns a hanging reply into a failed
    // result after ten seconds.
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(10, 0);
        return c;
    }

    // Takes the path without its "/api/" prefix. A request that gets no reply is recorded as a
    // failure, and the empty text is parsed in its place so that no missing result is
    // dereferenced.
    rapidjson::Document post(const std::string& path, const std::string& body)
    {
        auto c = client();
        const auto result = c.Post(("/api/" + path).c_str(), body, "application/x-www-form-urlencoded");
        EXPECT_TRUE(result);
        return parse(result ? result->body : "");
    }

    // The text belongs to a temporary document. Returning std::string copies it before that
    // document is destroyed.
    std::string login(const std::string& uuid) { return post("account/login", "uuid=" + uuid)["sid"].GetString(); }

    // Returns a copy made under the lock, so callers can walk through the lines without holding
    // it.
    std::vector<std::string> log()
    {
        std::lock_guard lock(logMutex);
        return logLines;
    }

    TempFolder content;
    TempFolder data;
    TempFolder outside;
    bbs::ManualClock clock;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    std::unique_ptr<bbs::HttpServer> server; // last: stopped before what it logs into goes away
};

// Receipts are JSON and signatures are base64, so both hold characters with a meaning in a form
// body; a bare "+" would be read as a space. The function comes from httplib's detail namespace,
// which is internal to the library and may change with it.
std::string encode(const std::string& text)
{
    return httplib::detail::encode_query_param(text);
}

TEST_F(Loopback, SameChargeSentFiftyTimesAtOnceIsCreditedOnce)
{
    const std::string sid = login("device-a");
    // Bought once, before the threads start, so that the fifty requests carry the same receipt and
    // signature.
    const auto bought
        = parse(client()
                    .Post("/store/purchase", "product_id=bonbrix_gold_pack_100", "application/x-www-form-urlencoded")
                    ->body);
    const std::string body = "sid=" + sid + "&type=android&receipt=" + encode(bought["purchase_data"].GetString())
        + "&network=0&signature=" + encode(bought["signature"].GetString());
    // Plain counters would lose increments when several threads add at once. A reply falls into
    // exactly one of the three.
    std::atomic<int> credited { 0 };
    std::atomic<int> already { 0 };
    std::atomic<int> other { 0 };
    std::vector<std::thread> senders;
    for (int i = 0; i < 50; ++i) {
        senders.emplace_back([&] {
            // On a loaded two-core machine the kernel now and then resets one of fifty simultaneous
            // connections before its request is written (the client sees a write error and the server
            // never sees the request). Such a sender connects again, as a real client would; the charge
            // itself is what is checked: every reply that arrives is "credited" or "already credited".
            auto send = [&] { return client().Post("/api/account/charge", body, "application/x-www-form-urlencoded"); };
            auto result = send();
            // Repeats only on a write error, for five tries in total. Any other error is left as
            // it is, since the server may then already have handled the charge.
            for (int attempt = 1; attempt < 5 && !result && result.error() == httplib::Error::Write; ++attempt)
                result = send();
            // No reply becomes 0, which matches neither 1 nor -2 and lands in "other", so a lost
            // reply fails the test. The conditional picks one of the counters and the increment
            // applies to that one.
            const int status = result ? statusOf(bbs::Reply { 200, result->body, "" }) : 0;
            (status == 1 ? credited : status == -2 ? already : other)++;
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(credited.load(), 1);
    // One credit and 49 repeats make up the fifty requests, so each sender got one of the two
    // proper answers.
    EXPECT_EQ(already.load(), 49);
    EXPECT_EQ(other.load(), 0);
    const auto status = post("game/status?ranking_infov2=1", "sid=" + sid);
    EXPECT_STREQ(status["info"]["coins"].GetString(), "300") << "200 to start with, 100 bought once";
}

TEST_F(Loopback, ContentServerServesFilesExactlyAndNothingElse)
{
    auto c = client();
    const auto pack = c.Get("/content/packs/q2.zip");
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->status, 200);
    EXPECT_EQ(pack->body, "pack 2");
    // The length is that of the body "pack 2", six bytes.
    EXPECT_EQ(pack->get_header_value("Content-Length"), "6");
    EXPECT_EQ(pack->get_header_value("Content-Type"), "application/zip");

    // HEAD must announce the same length a GET would send, but with an empty body.
    const auto head = c.Head("/content/packs/q1.zip");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "6");
    EXPECT_TRUE(head->body.empty());

    // Folders, a missing file, steps to the parent both plain and percent-encoded, the decoys from
    // SetUp and a doubled slash. "packs/%2e%2e/packs.json" would end up inside the content folder
    // again, and is refused all the same.
    for (const char* path : { "/content/", "/content/packs", "/content/packs/", "/content/missing.zip",
                              "/content/../CMakeLists.txt", "/content/%2e%2e/x", "/content/packs/%2e%2e/packs.json",
                              "/content/.hidden/secret.txt", "/content/link.txt", "/content//packs/q1.zip" }) {
        SCOPED_TRACE(path);
        const auto result = c.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
        // The linked file's text contains the word "outside", so this catches its content being
        // sent even under a 404.
        EXPECT_EQ(result->body.find("outside"), std::string::npos);
    }
    const auto avatar = c.Get("/content/avatars/demo_amy.png");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->status, 200);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(avatar->body.substr(1, 3), "PNG");
}

TEST_F(Loopback, BadRequestsGetTheEnvelopeNeverACrash)
{
    auto c = client();
    // An unknown API path gives 404 at the HTTP level, but its body is still the JSON envelope
    // with a status of -1, so a client can parse it like any other reply.
    const auto unknown = c.Post("/api/no/such/path", "sid=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(statusOf(bbs::Reply { 200, unknown->body, "" }), -1);

    // A body of about 100 KiB is over the limit and is turned away with 413 before any game rule
    // applies.
    const auto huge
        = c.Post("/api/account/login", "uuid=" + std::string(100 * 1024, 'a'), "application/x-www-form-urlencoded");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);

    struct Case {
        const char* path;
        std::string body;
        int status;
    };
    const std::string sid = login("device-b");
    // The input is odd but each request is well formed as HTTP, so the reply is 200 and the
    // verdict is in the envelope. Broken escapes such as "%ZZ%" are accepted as a device id, "%00"
    // is not a level, and a session id with extra characters is simply unknown and gives -99.
    const Case cases[] = {
        { "account/login", "", -1 },
        { "account/login", "uuid=%ZZ%", 1 },
        { "account/update", "sid=" + sid + "&level=%00", -1 },
        { "account/update", "sid=" + sid + "&level=1&level=2", 1 },
        { "account/charge", "sid=" + sid + "&type=android&receipt=%7B&signature=x", -6 },
        { "props/use", "sid=" + sid + "&prop_id=" + std::string(5000, '9'), -1 },
        { "game/approve_request", "sid=" + sid + "&list=1,2&accept=x;drop table accounts", -1 },
        { "freebite/request", "sid=" + sid + "&fb_uids=" + std::string(70, 'z'), -1 },
        { "game/status", "sid=" + sid + "'--", -99 },
    };
    for (const auto& entry : cases) {
        // The body is cut to 60 characters because one of them is over 5000 long. The inner
        // parentheses make a std::string first; two plain character pointers could not be added.
        SCOPED_TRACE(entry.path + (" " + entry.body.substr(0, 60)));
        const auto result
            = c.Post((std::string("/api/") + entry.path).c_str(), entry.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(statusOf(bbs::Reply { 200, result->body, "" }), entry.status);
    }
    // Level 1 also shows which value counts when a field is sent twice: of "level=1&level=2" the
    // first one was used, or the level would now be 2.
    EXPECT_STREQ(post("game/status", "sid=" + sid)["info"]["level"].GetString(), "1") << "still serving";
}

// Sends six requests that between them carry a session id, a token, a receipt, a signature and a
// feedback id, then searches the log for each of these.
TEST_F(Loopback, LogHasOneLinePerRequestAndNoSecrets)
{
    auto c = client();
    const auto signIn = parse(c.Post("/social/users", "id=logu&name=Log", "application/x-www-form-urlencoded")->body);
    ASSERT_EQ(signIn["status"].GetInt(), 1);
    const std::string token
        = parse(c.Post("/social/login", "user_id=logu", "application/x-www-form-urlencoded")->body)["access_token"]
              .GetString();
    const auto login = post("account/login", "uuid=device-log&fb_at=" + token);
    const std::string sid = login["sid"].GetString();
    const std::string feedback = login["feedback_id"].GetString();
    const auto bought = parse(
        c.Post("/store/purchase", "product_id=bonbrix_gold_pack_100", "application/x-www-form-urlencoded")->body);
    post("account/charge",
         "sid=" + sid + "&type=android&receipt=" + encode(bought["purchase_data"].GetString())
             + "&network=0&signature=" + encode(bought["signature"].GetString()));
    ASSERT_TRUE(c.Get(("/api/event/coin30_ingame?user=" + feedback).c_str()));
    // Stopping comes before reading the log, so that requests still finishing have written their
    // lines.
    server->stop();

    const auto lines = log();
    // Two social requests, the login, the purchase, the charge and the bonus make six.
    ASSERT_EQ(lines.size(), 6u);
    // Lines are written as requests end, so two close ones may swap places.
    auto starting = [&lines](const std::string& prefix) {
        // rfind with position 0 matches only at the start of the line, so this counts lines that
        // begin with the prefix.
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(starting("POST /api/account/login 200 "), 1);
    EXPECT_EQ(starting("POST /api/account/charge 200 "), 1);
    // The status follows the path directly, although the request had a "user" parameter. The query
    // is therefore left out of the line.
    EXPECT_EQ(starting("GET /api/event/coin30_ingame 200 "), 1);
    EXPECT_EQ(starting("POST /social/"), 2);
    for (const auto& line : lines) {
        // Only the first 20 characters of the purchase data are searched for, so a log line
        // holding a shortened receipt would be caught too.
        for (const std::string& secret : { sid, token, std::string(bought["signature"].GetString()),
                                           std::string(bought["purchase_data"].GetString()).substr(0, 20), feedback }) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

TEST_F(Loopback, WebPagesEscapeWhatTheyShow)
{
    auto c = client();
    const auto login = post("account/login", "uuid=device-web");
    const std::string feedback = login["feedback_id"].GetString();
    // The escapes decode to "<script>" and a"b. The first would open a tag in the page's text, and
    // the second would end a quoted attribute, so the checks look for both in their escaped form.
    const auto page = c.Get(("/api/mobile/feedback?user=" + feedback + "&ver=%3Cscript%3E&platform=a%22b").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page->body.find("a&quot;b"), std::string::npos);

    const auto sent = c.Post("/api/mobile/feedback", "user=" + feedback + "&message=%3Cb%3Ehi%3C%2Fb%3E",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200);
    // The message sent in the form is shown back on the page, and it has to be escaped there just
    // like the query values.
    EXPECT_NE(sent->body.find("&lt;b&gt;hi&lt;/b&gt;"), std::string::npos);

    const auto gifts = c.Get(("/api/event/gift_list?user=" + feedback).c_str());
    ASSERT_TRUE(gifts);
    EXPECT_EQ(gifts->status, 200);
    // A user that does not exist gets 404, whereas the known player above gets a page.
    EXPECT_EQ(c.Get("/api/event/gift_list?user=%3Cnobody%3E")->status, 404);
    EXPECT_EQ(c.Get("/terms_en.html")->status, 200);
}

} // namespace

namespace {

TEST(Simulators, AnswerOnlyLoopbackPeersByDefault)
{
    struct Case {
        const char* address;
        bool loopback;
    };
    // The whole 127.x.x.x range counts, as do "::1" and the IPv4-mapped form in which an IPv6
    // socket reports an IPv4 peer. "1270::1" guards against comparing only the leading "127", and
    // an empty address must not count as local.
    for (const auto& c :
         { Case { "127.0.0.1", true }, Case { "127.8.9.10", true }, Case { "::1", true },
           Case { "::ffff:127.0.0.1", true }, Case { "10.0.0.2", false }, Case { "::ffff:192.168.1.5", false },
           Case { "1270::1", false }, Case { "", false }, Case { "fe80::1", false } }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(bbs::HttpServer::isLoopbackAddress(c.address), c.loopback);
    }
}

} // namespace

namespace {

TEST(Stopping, DoesNotWaitOutIdleKeepAliveConnections)
{
    TempFolder content;
    makeContent(content.path, 1, false);
    bbs::Settings settings;
    settings.databasePath = ":memory:";
    settings.contentFolder = content.path.string();
    // Set well above the watchdog's 20 seconds, so a stop that waits for the idle connection is
    // told apart from one that does not.
    settings.keepAliveSeconds = 60;
    bbs::HttpServer server(settings);
    server.setLogSink([](const std::string&) {});
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    httplib::Client idle("127.0.0.1", server.port());
    idle.set_keep_alive(true);
    ASSERT_TRUE(idle.Get("/terms_en.html")); // the connection stays open, waiting for a next request

    // Watchdog: stopping must not sit out the minute of keep-alive.
    std::mutex lock;
    std::condition_variable stopped;
    bool done = false;
    // Started before stop(), which blocks this thread. It does not interrupt a slow stop; it
    // records the failure after 20 seconds, when the predicate is still false.
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        EXPECT_TRUE(stopped.wait_for(guard, std::chrono::seconds(20), [&] { return done; }))
            << "stop waited for the idle connection";
    });
    server.stop();
    {
        // The flag is set under the same mutex the watchdog waits with. Otherwise the change could
        // fall between its check and its sleep, and the wake-up would be lost.
        std::lock_guard guard(lock);
        done = true;
    }
    stopped.notify_one();
    // Joined before the mutex, the condition variable and the flag go out of scope, since the
    // thread refers to all three.
    watchdog.join();
}

} // namespace

namespace {

TEST(TestRoutes, RequestCountsAreKeptPerMethodAndPathOnlyWhenTheRoutesAreOn)
{
    TempFolder content;
    makeContent(content.path, 1, false);
    // Each turn starts a server of its own, so counts from the first cannot appear in the second.
    for (bool on : { true, false }) {
        SCOPED_TRACE(on ? "routes on" : "routes off");
        bbs::Settings settings;
        settings.databasePath = ":memory:";
        settings.contentFolder = content.path.string();
        settings.keepAliveSeconds = 0;
        settings.testRoutes = on;
        bbs::HttpServer server(settings);
        server.setLogSink([](const std::string&) {});
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        httplib::Client c("127.0.0.1", server.port());
        for (int i = 0; i < 3; ++i)
            c.Post("/api/account/charge", "sid=x", "application/x-www-form-urlencoded");
        c.Get("/terms_en.html");
        c.Get("/nowhere");
        const auto result = c.Get("/test/requests");
        ASSERT_TRUE(result);
        if (!on) {
            // With the routes off the path is answered like an unknown one, and there are no
            // counts to read.
            EXPECT_EQ(result->status, 404);
            continue;
        }
        const auto document = parse(result->body);
        ASSERT_TRUE(document.IsObject() && document.HasMember("requests")) << result->body;
        const auto& counts = document["requests"];
        // The three charges carry a session id that was never issued. They are counted
        // nonetheless, because the count is of requests received and not of successful ones.
        EXPECT_EQ(counts["POST /api/account/charge"].GetInt(), 3);
        EXPECT_EQ(counts["GET /terms_en.html"].GetInt(), 1);
        EXPECT_EQ(counts["GET /nowhere"].GetInt(), 1) << "unknown paths count too";
        EXPECT_EQ(counts["GET /test/requests"].GetInt(), 1) << "the asking request included";
        server.stop();
    }
}

} // namespace

namespace {

// Behind a front the server names the front's address in what it hands out, never its own port.
TEST(PublicAddress, PicturesAndShareLinksNameThePublicUrlWhenOneIsGiven)
{
    TempFolder content;
    makeContent(content.path, 1, false);
    for (const std::string publicUrl : { "http://front.example:8080", "" }) {
        SCOPED_TRACE(publicUrl.empty() ? "no public address" : publicUrl);
        bbs::Settings settings;
        settings.databasePath = ":memory:";
        settings.contentFolder = content.path.string();
        settings.keepAliveSeconds = 0;
        settings.publicUrl = publicUrl;
        bbs::HttpServer server(settings);
        server.setLogSink([](const std::string&) {});
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        // With no public address given, the links must use the server's own base address, which
        // holds the port and so is read after the start.
        const std::string base = publicUrl.empty() ? server.baseUrl() : publicUrl;
        httplib::Client c("127.0.0.1", server.port());
        const auto user = c.Post("/social/users", "id=ann&name=Ann", "application/x-www-form-urlencoded");
        ASSERT_TRUE(user);
        // The picture address is built from the user's id, "ann", and not from the display name
        // "Ann".
        EXPECT_EQ(parse(user->body)["user"]["picture"].GetString(), base + "/content/avatars/ann.png");
        const auto login = c.Post("/api/account/login", "uuid=public-device", "application/x-www-form-urlencoded");
        ASSERT_TRUE(login);
        const std::string feedback = parse(login->body)["feedback_id"].GetString();
        const auto link = c.Get(("/api/event/im_link?user=" + feedback + "&id=__00012&im_type=line").c_str());
        ASSERT_TRUE(link);
        // Compares only the beginning, because the link may carry further parameters after the id.
        EXPECT_EQ(std::string(parse(link->body)["link"].GetString()).rfind(base + "/api/event/share?id=__00012", 0), 0u)
            << link->body;
        server.stop();
    }
}

} // namespace
