/*
 * Runs the HTTP client against servers in the same process and checks the order, outcome and
 * content of its replies. Requests are sent from the test's thread and transferred by the client's
 * worker thread; finished replies wait in the shared main-thread queue until a frame of the
 * director's main loop calls the receiver, which copies them into a journal. A test therefore has
 * to run frames to see a reply, and the journal needs no lock. Teardown shuts the client down
 * before it resets the director.
 */
#include "stage/Director.h"
#include "stage/HttpClient.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using stage::HttpClient;
using stage::HttpRequest;
using stage::HttpResponse;
using stage::Ref;
using stage::RefPtr;
using namespace std::chrono_literals;

namespace {

// A block of a prime length repeated: a lost, doubled or reordered piece shows as a mismatch.
std::string bigBody(std::size_t size)
{
    std::string block(4093, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + (i * 131 + i / 7) % 26);
    std::string body;
    body.reserve(size);
    // The last block is cut to fit: 10 MiB is 10485760 bytes, made of 2561 whole blocks and the
    // first 3587 bytes of another.
    while (body.size() < size)
        body.append(block, 0, std::min(block.size(), size - body.size()));
    return body;
}

// A loopback server whose handlers answer what the tests need. Delays wait on a condition
// that the destructor signals, so that no handler outlives the test.
class TestServer {
public:
    TestServer()
    {
        server.Get("/delay", [this](const httplib::Request& request, httplib::Response& response) {
            // note() takes the same mutex and frees it again, so it has to come before the lock
            // below; the mutex is not recursive.
            note(request);
            const auto delay = std::chrono::milliseconds(std::stoi(request.get_param_value("ms")));
            // Waiting gives the mutex up, so other handlers and seenTargets() are not held back by
            // a delayed reply.
            std::unique_lock lock(mutex);
            // The condition is also tested before sleeping, so a handler that gets here after the
            // destructor set the flag goes on at once.
            released.wait_for(lock, delay, [this] { return releasing; });
            response.set_content(request.get_param_value("id"), "text/plain");
        });
        auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            note(request);
            // Puts method, headers and body into one text that a test can compare in a single
            // step; a header that was not sent leaves its field empty.
            response.set_content(request.method + "|" + request.get_header_value("Content-Type") + "|"
                                     + request.get_header_value("X-Extra") + "|" + request.get_header_value("Expect")
                                     + "|" + request.body,
                                 "application/octet-stream");
        };
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            note(request);
            response.status = std::stoi(request.matches[1]);
            response.set_content("{\"status\":1}", "application/json");
        });
        server.Get("/big", [this](const httplib::Request& request, httplib::Response& response) {
            note(request);
            response.set_content(bigBody(10u << 20), "application/octet-stream");
        });
        server.Get("/big-chunked", [this](const httplib::Request& request, httplib::Response& response) {
            note(request);
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      // The offset counts the bytes already sent, and
                                                      // done() ends the reply; its length is not announced
                                                      // beforehand.
                                                      if (offset >= (4u << 20)) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      const std::string chunk(64 * 1024, 'c');
                                                      return sink.write(chunk.data(), chunk.size());
                                                  });
        });
        server.Get("/cut", [this](const httplib::Request& request, httplib::Response& response) {
            note(request);
            // Announces 1000 bytes, sends 500, then drops the connection.
            response.set_content_provider(1000, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
                const std::string half(500, 'h');
                sink.write(half.data(), half.size());
                return false;
            });
        });
        // Without it, replies on a kept-alive connection wait for delayed acknowledgements.
        server.set_tcp_nodelay(true);
        // The system picks a free port. Binding happens before the thread starts, so `port` is set
        // before url() can be used.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop() made before the accept loop runs would be lost and the join would hang.
        while (!server.is_running())
            std::this_thread::yield();
    }
    // The order matters: waiting handlers are woken first, then the server is stopped and its
    // thread joined. Without the wake-up, the join could last as long as the longest delay, 10 s
    // in one test.
    ~TestServer()
    {
        {
            // The flag changes under the mutex; otherwise a handler between testing it and going
            // to sleep could miss the notification.
            std::lock_guard lock(mutex);
            releasing = true;
        }
        released.notify_all();
        server.stop();
        thread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::vector<std::string> seenTargets()
    {
        // Handler threads may add entries at any time, so the caller gets a copy made under the
        // lock.
        std::lock_guard lock(mutex);
        return seen;
    }

private:
    void note(const httplib::Request& request)
    {
        std::lock_guard lock(mutex);
        seen.push_back(request.target);
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::condition_variable released;
    bool releasing = false;
    std::vector<std::string> seen;
};

// What a response said, copied during the callback so that a test can look at it after the
// response is gone.
struct Reply {
    std::string tag;
    bool succeeded;
    long code;
    std::string body;
    std::string error;
    // For comparing addresses only; the request itself may be destroyed by the time a test reads
    // this.
    HttpRequest* request;
};

class Receiver : public Ref {
public:
    explicit Receiver(std::vector<Reply>& journal)
        : journal(journal)
    {
    }
    void onReply(HttpClient*, HttpResponse* response)
    {
        journal.push_back({ response->getHttpRequest()->getTag(), response->isSucceed(), response->getResponseCode(),
                            response->getResponseDataString(), response->getErrorBuffer(),
                            response->getHttpRequest() });
    }
    std::vector<Reply>& journal;
};

class TrackedRequest : public HttpRequest {
public:
    explicit TrackedRequest(int& destroyed)
        : destroyed(destroyed)
    {
    }
    ~TrackedRequest() override { ++destroyed; }
    int& destroyed;
};

// Runs frames until `done` holds; false when the watchdog runs out first.
bool runFramesUntil(const std::function<bool()>& done, std::chrono::seconds watchdog = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + watchdog;
    // The condition is tested before the deadline and before the first frame, so one that already
    // holds succeeds without running a frame.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        stage::Director::getInstance().mainLoop(1.0f / 60);
        std::this_thread::yield();
    }
    return true;
}

// Port 0 in the zeroed address makes the system assign a free port, which getsockname reads back.
// The socket never listens and is closed again, so a connection to that port is refused as long as
// no other process takes it.
int refusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stage::Director::getInstance().resetForTests();
        previousSink = stage::setLogSink([](const std::string&) {});
        receiver = RefPtr<Receiver>::adopt(new Receiver(replies));
    }
    void TearDown() override
    {
        // Comes first so that the worker can no longer queue replies while the director is being
        // reset.
        client.shutdown();
        stage::Director::getInstance().resetForTests();
        stage::setLogSink(previousSink);
    }

    // Gives up the test's own reference right after sending; from then on the client keeps the
    // request alive until it is finished with it. The returned pointer serves to compare addresses
    // and must not be followed.
    HttpRequest* send(const std::string& url, const std::string& tag, HttpRequest::Type type = HttpRequest::Type::Get)
    {
        auto* request = new HttpRequest();
        request->setUrl(url);
        request->setTag(tag);
        request->setRequestType(type);
        request->setResponseCallback(receiver.get(), &Receiver::onReply);
        client.send(request);
        request->release();
        return request;
    }
    bool waitForReplies(std::size_t count)
    {
        return runFramesUntil([&] { return replies.size() >= count; });
    }

    // Members are destroyed in reverse order, so the server outlives the client and stays
    // reachable while that shuts down.
    TestServer server;
    HttpClient client;
    std::vector<Reply> replies;
    // Declared after `replies`, so it is destroyed before the journal it refers to.
    RefPtr<Receiver> receiver;
    stage::LogSink previousSink;
};

} // namespace

TEST_F(HttpClientTest, RepliesArriveInStartOrderWhateverTheServerDelays)
{
    // The fixed seed gives the same delays, from 0 to 5 ms, in every run.
    std::mt19937 random(7);
    std::vector<HttpRequest*> sent;
    for (int i = 0; i < 100; ++i)
        sent.push_back(send(server.url("/delay?ms=" + std::to_string(random() % 6) + "&id=" + std::to_string(i)),
                            std::to_string(i)));
    ASSERT_TRUE(waitForReplies(100));
    ASSERT_EQ(replies.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(replies[i].tag, std::to_string(i));
        EXPECT_EQ(replies[i].body, std::to_string(i));
        EXPECT_TRUE(replies[i].succeeded) << replies[i].error;
        EXPECT_EQ(replies[i].code, 200);
        EXPECT_EQ(replies[i].request, sent[i]);
    }
    // One at a time, in start order, on the wire too.
    const std::vector<std::string> seen = server.seenTargets();
    // Exactly one entry for each request, so none was repeated.
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_NE(seen[i].find("&id=" + std::to_string(i)), std::string::npos) << seen[i];
    // A request counts as pending until its reply is dealt with, so nothing may be left over.
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, OnlyACompletedTransferWithStatus200Succeeds)
{
    struct Row {
        std::string tag;
        std::string url;
        bool succeeded;
        // The status received, or 0 when no response came. The cut reply has 200 because its
        // status line arrived before the connection was dropped, and it still counts as failed.
        long code;
    };
    const Row rows[] = {
        { "200", server.url("/status/200"), true, 200 },
        { "500", server.url("/status/500"), false, 500 },
        { "404", server.url("/status/404"), false, 404 },
        { "201", server.url("/status/201"), false, 201 },
        { "refused", "http://127.0.0.1:" + std::to_string(refusedPort()) + "/", false, 0 },
        { "cut short", server.url("/cut"), false, 200 },
        { "no URL", "", false, 0 },
        { "other protocol", "file:///etc/hostname", false, 0 },
        { "bad URL", "http://[::1", false, 0 },
        // The worker carries on after every kind of failure.
        { "after the failures", server.url("/status/200"), true, 200 },
    };
    // All are sent before the first frame runs, and replies keep the order of sending, so
    // replies[i] answers rows[i].
    for (const Row& row : rows)
        send(row.url, row.tag);
    ASSERT_TRUE(waitForReplies(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].tag);
        EXPECT_EQ(replies[i].tag, rows[i].tag);
        EXPECT_EQ(replies[i].succeeded, rows[i].succeeded) << replies[i].error;
        EXPECT_EQ(replies[i].code, rows[i].code);
        // The error text is empty for a success and for nothing else: a 404 that was transferred
        // completely still has to carry one.
        EXPECT_EQ(replies[i].error.empty(), rows[i].succeeded) << replies[i].error;
    }
    // A failed status still hands over the body that came with it.
    EXPECT_EQ(replies[1].body, "{\"status\":1}");
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyExactly)
{
    // The percent escapes have to reach the server as they are, neither decoded nor encoded again.
    std::string form = "sid=abc&name=%E8%8D%89&blob=";
    // The explicit length is needed because a plain literal would end at the zero byte. The body
    // is likewise passed with its size.
    form += std::string("\0\x01\xff", 3);
    form += std::string(3000, 'x'); // long enough that curl would otherwise wait for "100 Continue"
    auto* post = new HttpRequest();
    post->setUrl(server.url("/echo"));
    post->setRequestType(HttpRequest::Type::Post);
    post->setHeaders({ "Content-Type: application/x-www-form-urlencoded", "X-Extra: 1" });
    post->setRequestData(form.data(), form.size());
    post->setResponseCallback(receiver.get(), &Receiver::onReply);
    client.send(post);
    // Changes after sending do not reach the transfer already started.
    post->setRequestData("changed", 7);
    post->release();
    // A plain GET straight after the POST shows that method, headers and body do not carry over to
    // the next transfer.
    send(server.url("/echo"), "get");

    ASSERT_TRUE(waitForReplies(2));
    // The empty field before the form is the Expect header, which must not have been sent.
    EXPECT_EQ(replies[0].body, "POST|application/x-www-form-urlencoded|1||" + form);
    EXPECT_EQ(replies[1].body, "GET||||");
}

TEST_F(HttpClientTest, LargeBodiesArriveWholeUpToTheLimit)
{
    send(server.url("/big"), "10 MB");
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_TRUE(replies[0].succeeded) << replies[0].error;
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 10 MiB texts on a mismatch.
    EXPECT_TRUE(replies[0].body == bigBody(10u << 20)) << replies[0].body.size();

    // Past the limit the transfer fails, whether the length is announced or not.
    client.setMaxBodyBytes(1u << 20);
    send(server.url("/big"), "announced");
    send(server.url("/big-chunked"), "chunked");
    // Set back while the two requests above may still be waiting; each keeps the limit that was in
    // force when it was sent.
    client.setMaxBodyBytes(HttpClient::kDefaultMaxBodyBytes);
    send(server.url("/big-chunked"), "chunked within limit");
    ASSERT_TRUE(waitForReplies(4));
    for (std::size_t i : { 1u, 2u }) {
        SCOPED_TRACE(replies[i].tag);
        EXPECT_FALSE(replies[i].succeeded);
        EXPECT_NE(replies[i].error.find("larger than"), std::string::npos) << replies[i].error;
        // The part received before the limit is dropped, unlike the body of a failed status.
        EXPECT_TRUE(replies[i].body.empty());
    }
    EXPECT_TRUE(replies[3].succeeded) << replies[3].error;
    // 64 pieces of 65536 bytes make 4194304, which is 4 MiB.
    EXPECT_EQ(replies[3].body.size(), 4u << 20);
}

TEST_F(HttpClientTest, HandlerOfADestroyedTargetIsNeverCalled)
{
    // A separate journal, so a call to the destroyed receiver would show here and not among the
    // fixture's replies.
    std::vector<Reply> doomedJournal;
    auto* doomed = new Receiver(doomedJournal);
    auto* request = new HttpRequest();
    request->setUrl(server.url("/status/200"));
    request->setResponseCallback(doomed, &Receiver::onReply);
    client.send(request);
    request->release();
    // Drops the last reference before any frame has run; the client does not keep the target
    // alive, so the delivery finds it gone.
    doomed->release();
    // Replies come in order, so once this one has arrived the turn of the first has passed and its
    // empty journal is conclusive.
    send(server.url("/status/200"), "after");
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_TRUE(doomedJournal.empty());
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, EmptyRequestStartsTheWorkerAndIsAnsweredAsAFailure)
{
    // Creating the client starts no thread; the first send does.
    EXPECT_FALSE(client.isWorkerRunning());
    send("", "warm-up");
    EXPECT_TRUE(client.isWorkerRunning());
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_FALSE(replies[0].succeeded);
    EXPECT_EQ(replies[0].code, 0);
    // The failure is decided without contacting the server.
    EXPECT_TRUE(server.seenTargets().empty());
}

TEST_F(HttpClientTest, TotalTimeLimitEndsASlowTransfer)
{
    client.setTotalTimeout(100ms);
    send(server.url("/delay?ms=5000&id=slow"), "slow");
    // As with the body limit, a request keeps the value set when it was sent: "slow" stays at 100
    // ms against a delay of 5 s, and "next" gets the default.
    client.setTotalTimeout(HttpClient::kDefaultTotalTimeout);
    send(server.url("/status/200"), "next");
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_FALSE(replies[0].succeeded);
    EXPECT_FALSE(replies[0].error.empty());
    EXPECT_TRUE(replies[1].succeeded) << replies[1].error;
}

TEST_F(HttpClientTest, ShutdownDropsUndeliveredRepliesAndReleasesTheRequests)
{
    int destroyed = 0;
    {
        HttpClient local;
        // At shutdown the three are in different states: the first has its reply queued, the
        // second is being transferred and the third has not started.
        for (const char* path : { "/status/200", "/delay?ms=10000&id=stuck", "/status/200" }) {
            auto* request = new TrackedRequest(destroyed);
            request->setUrl(server.url(path));
            request->setResponseCallback(receiver.get(), &Receiver::onReply);
            local.send(request);
            // Leaves the client as the owner, so `destroyed` shows whether it let go of each
            // request.
            request->release();
        }
        // Wait (without running frames) until the first reply sits in the main-thread queue;
        // the second transfer is then under way.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (stage::MainThreadQueue::shared().size() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Just one reply can be waiting: the server holds the second back for 10 s, and the third
        // has to wait behind it.
        ASSERT_EQ(stage::MainThreadQueue::shared().size(), 1u);
        const auto started = std::chrono::steady_clock::now();
        local.shutdown();
        // The transfer under way is aborted, not waited for (its server would answer in 10 s).
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        // Includes the request whose reply was already in the main-thread queue, so shutdown has
        // to clear that as well.
        EXPECT_EQ(destroyed, 3);
    }
    // A reply left behind in the queue would be delivered by this frame.
    stage::Director::getInstance().mainLoop(1.0f / 60);
    EXPECT_TRUE(replies.empty());
}

namespace {

// A self-signed certificate for the IP address 127.0.0.1 (and no host name), written as PEM
// files into `folder`.
bool writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // Collects the outcome of the steps. After a failure the remaining work is skipped, but the
    // frees at the end are reached in every case.
    bool ok = key && certificate;
    if (ok) {
        // X.509 counts versions from zero, so 2 stands for version 3, the one that allows
        // extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Offsets in seconds from now: valid since a minute ago and for another hour, so the
        // certificate can be used at once.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("loopback test"),
                                   -1, -1, 0);
        // The issuer equals the subject, which together with the signature by its own key makes
        // the certificate self-signed.
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        // The context is an uninitialised local variable; this sets its configuration database to
        // none before it is used.
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        // The address is entered as an IP and there is no DNS entry, so a connection by host name
        // has to fail. CA:TRUE marks the certificate as an authority, for its use as the client's
        // CA bundle.
        for (auto [nid, value] : { std::pair { NID_subject_alt_name, "IP:127.0.0.1" },
                                   std::pair { NID_basic_constraints, "critical,CA:TRUE" } }) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            ok = ok && extension && X509_add_ext(certificate, extension, -1);
            // X509_add_ext stores a copy, so the extension is freed here whether or not it was
            // added; a null pointer is accepted.
            X509_EXTENSION_free(extension);
        }
        // Comes after all the fields and extensions, because the signature covers them. The result
        // is the signature's length, and 0 means failure.
        ok = ok && X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE* certificateFile = std::fopen(certificatePath.c_str(), "w");
        FILE* keyFile = std::fopen(keyPath.c_str(), "w");
        // The key is written without cipher or passphrase, so the server can load it unattended.
        ok = certificateFile && keyFile && PEM_write_X509(certificateFile, certificate)
            && PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (certificateFile)
            std::fclose(certificateFile);
        if (keyFile)
            std::fclose(keyFile);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

TEST_F(HttpClientTest, TlsPeersAndHostNamesAreVerified)
{
    std::string folder = (std::filesystem::temp_directory_path() / "tls-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string certificate = folder + "/server.pem";
    const std::string key = folder + "/server.key";
    ASSERT_TRUE(writeSelfSignedCertificate(certificate, key));
    {
        httplib::SSLServer tlsServer(certificate.c_str(), key.c_str());
        ASSERT_TRUE(tlsServer.is_valid());
        tlsServer.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("over tls", "text/plain");
        });
        const int port = tlsServer.bind_to_any_port("127.0.0.1");
        std::thread thread([&] { tlsServer.listen_after_bind(); });
        while (!tlsServer.is_running())
            std::this_thread::yield();
        const std::string byAddress = "https://127.0.0.1:" + std::to_string(port) + "/hello";
        // The same server and port as above; what differs is the name that the client compares
        // with the certificate.
        const std::string byName = "https://localhost:" + std::to_string(port) + "/hello";

        // Sent before the CA bundle is set, so the client has no reason to accept the self-signed
        // certificate; the bundle set next does not reach back to this request.
        send(byAddress, "untrusted authority");
        client.setCaBundle(certificate);
        send(byAddress, "trusted");
        send(byName, "name not in the certificate");
        // Kept in a variable until the thread is joined: an assertion that returned here would
        // destroy a joinable std::thread, which ends the whole process.
        const bool answered = waitForReplies(3);
        // Closes the kept-alive connection, which the server would otherwise wait for.
        client.shutdown();
        tlsServer.stop();
        thread.join();
        ASSERT_TRUE(answered);
    }
    std::filesystem::remove_all(folder);

    EXPECT_FALSE(replies[0].succeeded);
    // The handshake was refused, so no HTTP status was ever received.
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_TRUE(replies[1].succeeded) << replies[1].error;
    EXPECT_EQ(replies[1].body, "over tls");
    EXPECT_FALSE(replies[2].succeeded);
    EXPECT_EQ(replies[2].code, 0);
}
