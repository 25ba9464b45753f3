// The real program against peers that try to exhaust it: one row per attack, each with the peak
// growth of the server's resident memory measured (and bounded), and each followed by an ordinary
// request that must still be answered.

#include "HostilePeer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <zlib.h>

#include <thread>

namespace {

using namespace hostile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Shadow memory, quarantines and per-thread allocator caches make every allocation dearer under
// the sanitizers; under AddressSanitizer the caches of the server's threads add several MiB when a
// loaded machine spreads a row's connections over all of them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr long sanitizerFactor = 8;
#else
// The growth bound of a row is multiplied by this, so a bound of 2048 KiB stays 2048 in a plain
// build and becomes 16384 under a sanitizer.
constexpr long sanitizerFactor = 1;
#endif

// Owns one freshly made directory and deletes it with everything inside when destroyed, so
// whatever still writes there must be gone first.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array. It returns
        // a pointer into the same array, and the assignment to path copies the text before the
        // array goes out of scope.
        char pattern[] = "/tmp/bbs-hostile-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        // The overload taking an error code reports failure without throwing, which matters
        // because an exception leaving a destructor ends the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

void writeFile(const fs::path& file, const std::string& data)
{
    // Missing parent folders are made first, since opening a stream does not create them.
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // data can be read as soon as the function returns.
    std::ofstream(file, std::ios::binary) << data;
}

// A file of `size` bytes that takes no disk space (reads give zeros).
void sparseFile(const fs::path& file, std::uintmax_t size)
{
    // resize_file works only on an existing file, so an empty one is created first; growing it
    // from nothing leaves a hole instead of written blocks.
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, size);
}

// What a gzip bomb looks like: `inflated` zero bytes squeezed into a small gzip stream.
std::string gzipOfZeros(std::size_t inflated)
{
    // Zeroing the struct leaves the allocator hooks null, which tells zlib to use its own, and
    // leaves avail_in at 0, which makes the first pass of the loop load input.
    z_stream stream {};
    // Window bits of 15 select the largest window, and the added 16 asks for a gzip header and
    // trailer instead of the zlib ones.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // This one block of 1 MiB is fed again and again, so 64 MiB of input takes 64 refills and no
    // 64 MiB buffer.
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[65536];
    std::size_t fed = 0;
    int flush = Z_NO_FLUSH;
    // The loop may stop only when a finishing pass leaves room in the output buffer. A completely
    // filled buffer can mean that zlib still holds pending output, so another pass is made.
    do {
        if (stream.avail_in == 0 && fed < inflated) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            // The minimum trims the last refill when the requested size is not a whole number of
            // MiB.
            stream.avail_in = static_cast<uInt>(std::min(zeros.size(), inflated - fed));
            fed += stream.avail_in;
        }
        // Once all input has been handed over, each further call must ask for Z_FINISH until the
        // stream ends. Asking earlier would close the stream before the remaining zeros were fed.
        flush = fed >= inflated ? Z_FINISH : Z_NO_FLUSH;
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (!(flush == Z_FINISH && stream.avail_out != 0));
    deflateEnd(&stream);
    return out;
}

// Text that does not parse, an empty body included, gives a null document and throws nothing.
// Looking up a member is valid only on an object, hence the IsObject tests in login and statusOf.
rapidjson::Document json(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    return document;
}

// One server process serves the whole suite, so accounts, sessions and log lines left by one row
// are still there for the next. Rows that change an account therefore log in under a uuid of their
// own.
class HostileClients : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One row holds 1,000 sockets open in this process at the same time, and a child process
        // inherits its parent's resource limits, so this comes before the server is started.
        raiseFileLimit();
#if defined(__SANITIZE_ADDRESS__)
        // The server child's freed memory would otherwise sit in a 256 MiB quarantine and count as
        // growth; a small one still catches use after free.
        const char* given = std::getenv("ASAN_OPTIONS");
        // Options already given are kept and the quarantine size is appended, because the last
        // setting of an option wins. The sanitizer reads the variable at process start, so it has
        // to be set before the child is created.
        const std::string options = std::string(given != nullptr ? given : "") + ":quarantine_size_mb=8";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
        // Both objects live on the heap so that TearDownTestSuite decides when, and in which
        // order, they are destroyed.
        folder = new TempFolder();
        const fs::path content = folder->path / "content";
        // Two chapters are released here. The row about friends' help depends on that number,
        // since it asks for help with chapter 3.
        writeFile(content / "packs.json", R"({"chapters": [{"pack": "packs/q1.zip"}, {"pack": "packs/q2.zip"}]})");
        writeFile(content / "packs" / "q1.zip", "pack 1");
        writeFile(content / "packs" / "q2.zip", "pack 2");
        // The content is the alphabet over and over, so any offset has a known byte: offset 0 is
        // 'a', which the pipelining row checks, and offset 27 is 'b'.
        std::string small(50'000, 's');
        for (std::size_t i = 0; i < small.size(); ++i) {
            small[i] = static_cast<char>('a' + i % 26);
        }
        writeFile(content / "small.bin", small);
        sparseFile(content / "sixty.bin", 60'000'000);
        // One byte more than 65 MiB, 68,157,441 bytes in all, which puts it past the 64 MiB named
        // by the row that downloads it.
        sparseFile(content / "large.bin", 65 * 1024 * 1024 + 1);
        // Several rows depend on these values: the 3 s request timeout, the cap of 512 connections
        // and the 1000 starting coins appear in their expectations. Changing one here means
        // changing those rows as well.
        server = new ServerChild({ "--data", (folder->path / "data").string(), "--content", content.string(),
                                   "--threads", "4", "--request-timeout", "3", "--keep-alive", "5", "--max-connections",
                                   "512", "--demo", "1", "--seed", "demo", "--start-coins", "1000" },
                                 folder->path / "server.log");
        // Port 0 stands for a server that did not come up; its first output line goes into the
        // failure message.
        ASSERT_GT(server->port, 0) << server->firstLine;
        Peer peer(server->port);
        peer.send(formPost("/api/account/login", "uuid=hostile-probe"));
        auto reply = peer.reply();
        ASSERT_EQ(reply.status, 200);
        // ordinaryRequest uses this session for the whole suite. No row logs in with the same
        // uuid, because enough further logins from one device push out its oldest sessions.
        sid = json(reply.body)["sid"].GetString();
    }
    static void TearDownTestSuite()
    {
        // The server goes first, as its database and log are inside the folder that is removed
        // next.
        delete server;
        delete folder;
        server = nullptr;
        folder = nullptr;
    }

    // An ordinary "game/status" on a new connection: its HTTP status (0: no answer in time).
    static int ordinaryRequest(std::chrono::milliseconds limit = 5000ms)
    {
        Peer peer(server->port);
        // A failed connection or send returns 0 at once, which fails the callers' comparison with
        // 200 without waiting for the limit.
        if (!peer.connected() || !peer.send(formPost("/api/game/status", "sid=" + sid))) {
            return 0;
        }
        auto reply = peer.reply(limit);
        return reply.status == 200 && json(reply.body)["status"].GetInt() == 1 ? 200 : reply.status;
    }

    // A form POST on a new connection: the reply's JSON (null when there was none).
    static rapidjson::Document call(const std::string& path, const std::string& body)
    {
        Peer peer(server->port);
        peer.send(formPost(path, body));
        return json(peer.reply().body);
    }
    static rapidjson::Document fetch(const std::string& path)
    {
        Peer peer(server->port);
        peer.send(get(path));
        return json(peer.reply().body);
    }
    // Gives the session id, or an empty string when the reply has none. The token is one handed
    // out by "/social/login"; the field is left out altogether when it is empty.
    static std::string login(const std::string& uuid, const std::string& token = "")
    {
        auto reply = call("/api/account/login", "uuid=" + uuid + (token.empty() ? "" : "&fb_at=" + token));
        return reply.IsObject() && reply.HasMember("sid") ? reply["sid"].GetString() : "";
    }
    static int statusOf(const rapidjson::Document& reply)
    {
        // 12345 marks a reply that is no object or has no integer status. No row expects that
        // number, so a missing answer cannot pass for an expected error code such as -1.
        return reply.IsObject() && reply.HasMember("status") && reply["status"].IsInt() ? reply["status"].GetInt()
                                                                                        : 12345;
    }

    // The functions capture locals of the test body by reference. That holds because runRows calls
    // them before the test body returns.
    struct Row {
        const char* name;
        long boundKiB; // peak resident growth allowed while the row runs
        std::function<void()> run;
    };

    // Runs each row with the server's peak memory reset before it, reports the growth and checks it,
    // then checks that an ordinary request is still answered.
    static void runRows(const std::vector<Row>& rows)
    {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // The peak is reset before the baseline is read, so that memory used by earlier rows
            // does not count towards this one.
            server->resetPeak();
            const long before = server->residentKiB();
            // An ASSERT that fails inside a row returns from that row's function only. The
            // measurement below and the remaining rows still run.
            row.run();
            // The peak is compared, not the size at the end, so memory that the server took and
            // gave back within the row counts too.
            const long growth = server->peakKiB() - before;
            std::printf("  %-78s peak RSS +%ld KiB (bound %ld)\n", row.name, growth, row.boundKiB * sanitizerFactor);
            // A running process has some resident memory, so a zero means that the reading failed
            // and the growth below would say nothing.
            EXPECT_GT(before, 0);
            EXPECT_LE(growth, row.boundKiB * sanitizerFactor) << row.name;
            EXPECT_EQ(ordinaryRequest(), 200) << "after: " << row.name;
        }
    }

    // These are static because suite set-up and tear-down are static functions and gtest builds a
    // new fixture object for each test.
    static TempFolder* folder;
    static ServerChild* server;
    static std::string sid;
};

TempFolder* HostileClients::folder = nullptr;
ServerChild* HostileClients::server = nullptr;
std::string HostileClients::sid;

// Sends `start`, then `piece()` again and again (up to `maxBytes`) until the server answers; the
// HTTP status of that answer (0: none).
int endlessRequest(int port, const std::string& start, const std::function<std::string()>& piece, std::size_t maxBytes)
{
    Peer peer(port);
    peer.send(start);
    // Sending ends at the server's answer or at maxBytes. A server that swallowed everything in
    // silence is given 3 s more and then yields 0, which matches no row's expected status.
    peer.sendUntilAnswered(piece, maxBytes);
    return peer.reply(3000ms).status;
}

std::string repeated(std::string_view text, std::size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST_F(HostileClients, RequestsThatWouldGrowWithoutBoundAreRefusedEarly)
{
    const int port = server->port;
    const std::string pieceOfA(65536, 'a');
    // One line is 13 bytes, so a piece is 65,000 bytes, and the limit of 2,000,000 * 13 bytes used
    // below comes to 400 pieces.
    const std::string headerLines = repeated("X-Filler: y\r\n", 5000);
    runRows({
        { "a header line without an end (up to 64 MiB sent): 431", 2048,
          [&] {
              // The start leaves the header value open and no piece contains a line end, so the
              // 431 has to come while the line is still arriving. 64u << 20 allows 1,024 pieces.
              EXPECT_EQ(endlessRequest(
                            port, "GET /content/small.bin HTTP/1.1\r\nX-Long: ", [&] { return pieceOfA; }, 64u << 20),
                        431);
          } },
        { "a request line without an end: 431", 2048,
          [&] {
              EXPECT_EQ(endlessRequest(
                            port, "GET /", [&] { return pieceOfA; }, 64u << 20),
                        431);
          } },
        { "2,000,000 header lines: 431", 2048,
          [&] {
              EXPECT_EQ(endlessRequest(
                            port, "GET /content/small.bin HTTP/1.1\r\n", [&] { return headerLines; }, 2'000'000 * 13),
                        431);
          } },
        { "101 short header fields, under the size cap: 431", 1024,
          [&] {
              // The fields add up to only 900 bytes and the head is completed by an empty line, so
              // it is their number that is refused and not their size.
              Peer peer(port);
              std::string head = "GET /content/small.bin HTTP/1.1\r\n";
              for (int i = 0; i < 101; ++i) {
                  head += "X-" + std::to_string(i) + ": 1\r\n";
              }
              peer.send(head + "\r\n");
              EXPECT_EQ(peer.reply().status, 431);
          } },
        { "a 227-byte brotli body: 415, nothing inflated", 1024,
          [&] {
              Peer peer(port);
              // The third argument of formPost adds header lines, and each must bring its own line
              // end.
              peer.send(formPost("/api/game/status", std::string(227, '\x1b'), "Content-Encoding: br\r\n"));
              EXPECT_EQ(peer.reply().status, 415);
          } },
        { "a 65 KB gzip body that inflates to 64 MiB: 415, nothing inflated", 1024,
          [&] {
              const std::string bomb = gzipOfZeros(64u << 20);
              // Checks the premise of the row: 67,108,864 zero bytes have shrunk about a
              // thousandfold. Without that the request would not be a small body with a large
              // expansion.
              ASSERT_LT(bomb.size(), 66000u);
              Peer peer(port);
              peer.send(formPost("/api/account/login", bomb, "Content-Encoding: gzip\r\n"));
              EXPECT_EQ(peer.reply().status, 415);
          } },
        { "a gzip transfer coding: 415", 1024,
          [&] {
              Peer peer(port);
              // The chunked body is complete, with a five-byte chunk and the closing zero chunk,
              // so the server is not left waiting for input and the answer concerns the coding
              // alone.
              peer.send("POST /api/account/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                        "5\r\nhello\r\n0\r\n\r\n");
              EXPECT_EQ(peer.reply().status, 415);
          } },
        { "2,700 ranges of a 50 KB file, 8 connections at once: 431 (the header is over its cap)", 2048,
          [&] {
              // The header line grows to 28,602 bytes. Each range runs to the end of the file, so
              // honouring all 2,700 would mean sending about 131 MB on each connection.
              std::string ranges = "Range: bytes=0-49999";
              for (int i = 1; i < 2700; ++i) {
                  ranges += "," + std::to_string(i) + "-49999";
              }
              // All eight requests are sent before the first reply is read, and the connections
              // stay open in the vector, so the server has them on hand together.
              std::vector<Peer> peers;
              for (int i = 0; i < 8; ++i) {
                  peers.emplace_back(port);
                  peers.back().send(get("/content/small.bin", ranges + "\r\n"));
              }
              for (auto& peer : peers) {
                  EXPECT_EQ(peer.reply().status, 431);
              }
          } },
        { "1,000 ranges of a 50 KB file, under the header cap, 8 connections at once: 416 each", 2048,
          [&] {
              // This line is only 5,902 bytes, so it gets past the header cap and the ranges
              // themselves are judged. From the tenth on they run backwards, as in 10-9.
              std::string ranges = "Range: bytes=0-1";
              for (int i = 1; i < 1000; ++i) {
                  ranges += "," + std::to_string(i) + "-9";
              }
              std::vector<Peer> peers;
              for (int i = 0; i < 8; ++i) {
                  peers.emplace_back(port);
                  peers.back().send(get("/content/small.bin", ranges + "\r\n"));
              }
              for (auto& peer : peers) {
                  auto reply = peer.reply();
                  EXPECT_EQ(reply.status, 416);
                  // An unsatisfiable range is answered with the file's full size after the
                  // asterisk and no content.
                  EXPECT_EQ(reply.headers["content-range"], "bytes */50000");
                  EXPECT_TRUE(reply.body.empty());
              }
          } },
        { "a 100 MB chunked body: 413 after the 64 KiB cap", 2048,
          [&] {
              // Chunk sizes are hexadecimal: 10000 is 65,536 bytes. The first chunk fills the 64
              // KiB cap exactly and the second exceeds it; no closing zero chunk is ever sent.
              const std::string chunk = "10000\r\n" + std::string(65536, 'c') + "\r\n";
              EXPECT_EQ(endlessRequest(
                            port,
                            "POST /api/account/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n\r\n",
                            [&] { return chunk; }, 100'000'000),
                        413);
          } },
        { "Content-Length of 100 MB: 413 before any of it is read", 1024,
          [&] {
              Peer peer(port);
              // Only the head is sent, so a 413 here must rest on the declared length; a server
              // that waited for the body would not answer.
              peer.send("POST /api/account/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n");
              EXPECT_EQ(peer.reply().status, 413);
          } },
    });
}

TEST_F(HostileClients, SlowAndIdlePeersCannotStarveTheOthers)
{
    const int port = server->port;
    runRows({
        { "8 slow readers of a 60 MB content file hold no copy of it", 4096,
          [&] {
              // The readers stay in this vector until the row ends, which keeps all eight
              // downloads unfinished while the ordinary request is made.
              std::vector<Peer> readers;
              for (int i = 0; i < 8; ++i) {
                  readers.emplace_back(port);
                  readers.back().send(get("/content/sixty.bin"));
                  // Passing false returns once the head is read and leaves the body on the
                  // connection for take.
                  auto reply = readers.back().reply(5000ms, false);
                  EXPECT_EQ(reply.status, 200);
                  EXPECT_EQ(reply.headers["content-length"], "60000000");
                  // Each reader takes 64 KiB and then stops. Eight full copies would be
                  // 480,000,000 bytes, more than a hundred times the bound of 4096 KiB.
                  EXPECT_TRUE(readers.back().take(65536, 5000ms));
              }
              const auto started = Clock::now();
              EXPECT_EQ(ordinaryRequest(), 200);
              EXPECT_LT(Clock::now() - started, 1s);
          } },
        { "while 200 slow clients are connected, an ordinary request is answered within 1 s", 8192,
          [&] {
              std::vector<Peer> slow;
              for (int i = 0; i < 200; ++i) {
                  slow.emplace_back(port);
                  // The head stops in the middle of a header value, so the server has an
                  // unfinished request on each of the 200 connections.
                  ASSERT_TRUE(slow.back().send("POST /api/game/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
              }
              // All rounds have to fit into the 3 s request timeout. A slower run would see the
              // server drop these clients, and the send below would fail.
              for (int round = 0; round < 5; ++round) {
                  for (auto& peer : slow) {
                      EXPECT_TRUE(peer.send("s")) << "a slow client was dropped before its time";
                  }
                  const auto started = Clock::now();
                  EXPECT_EQ(ordinaryRequest(1000ms), 200);
                  EXPECT_LT(Clock::now() - started, 1s);
              }
          } },
        { "1,000 idle connections, past the 512 cap: a new client is answered within 1 s", 16384,
          [&] {
              std::vector<Peer> idle;
              // With a cap of 512, these connections alone are more than the server may keep, so
              // the request below gets through only if room is made for it.
              for (int i = 0; i < 1000; ++i) {
                  idle.emplace_back(port);
              }
              const auto started = Clock::now();
              EXPECT_EQ(ordinaryRequest(1000ms), 200);
              EXPECT_LT(Clock::now() - started, 1s);
              int closed = 0;
              for (auto& peer : idle) {
                  // A zero wait only looks at the connection's present state, so a thousand checks
                  // do not add up to a delay. Failing to send a byte also counts as closed.
                  closed += peer.closedWithin(0ms) || !peer.send("G") ? 1 : 0;
              }
              EXPECT_GT(closed, 0) << "the longest idle connections make room";
          } },
        { "a request head that never ends is dropped after the request time (3 s)", 1024,
          [&] {
              Peer peer(port);
              const auto started = Clock::now();
              // The empty line that would end the head is left out on purpose.
              peer.send("GET /content/small.bin HTTP/1.1\r\nHost: x\r\n");
              EXPECT_TRUE(peer.closedWithin(5000ms));
              // The lower bound shows that the connection was given its time and not refused at
              // once; half a second below the configured 3 s leaves room for timing differences.
              EXPECT_GE(Clock::now() - started, 2500ms);
          } },
    });
}

TEST_F(HostileClients, TheContractHoldsAtTheEdges)
{
    const int port = server->port;
    runRows({
        { "three pipelined requests get three answers, in order", 1024,
          [&] {
              Peer peer(port);
              // All three go out in one send. The 404 in the middle shows that an error answer
              // neither closes the connection nor loses the request behind it.
              peer.send(get("/content/small.bin", "Range: bytes=0-0\r\n") + get("/api/no-such-call")
                        + formPost("/api/game/status", "sid=" + sid));
              const auto first = peer.reply();
              const auto second = peer.reply();
              const auto third = peer.reply();
              EXPECT_EQ(first.status, 206);
              EXPECT_EQ(first.body, "a");
              EXPECT_EQ(second.status, 404);
              EXPECT_EQ(third.status, 200);
              EXPECT_EQ(json(third.body)["status"].GetInt(), 1);
          } },
        { "a 64 KiB form body is read; one byte more is 413", 1024,
          [&] {
              // The 4 and the 5 are the lengths of "sid=" and "&pad=". With a 32-character sid the
              // filler is 65,495 bytes, and 4 + 32 + 5 + 65,495 gives 65,536.
              const std::string body = "sid=" + sid + "&pad=" + std::string(65536 - 4 - sid.size() - 5, 'p');
              ASSERT_EQ(body.size(), 65536u);
              Peer peer(port);
              peer.send(formPost("/api/game/status", body));
              const auto full = peer.reply();
              EXPECT_EQ(full.status, 200);
              EXPECT_EQ(json(full.body)["status"].GetInt(), 1);
              // Sent on the same connection, so this also shows that the full-sized body before it
              // was consumed exactly.
              peer.send(formPost("/api/game/status", body + "p"));
              EXPECT_EQ(peer.reply().status, 413);
          } },
        { "Range: bytes=0-99999999999 stops at the last byte", 1024,
          [&] {
              Peer peer(port);
              peer.send(get("/content/small.bin", "Range: bytes=0-99999999999\r\n"));
              auto reply = peer.reply();
              EXPECT_EQ(reply.status, 206);
              EXPECT_EQ(reply.headers["content-range"], "bytes 0-49999/50000");
              EXPECT_EQ(reply.body.size(), 50000u);
              // Offsets start at 0, so the last byte is 49999 and a range starting at 50000 holds
              // nothing.
              peer.send(get("/content/small.bin", "Range: bytes=50000-\r\n"));
              EXPECT_EQ(peer.reply().status, 416);
              // A range without a start counts from the end: 50000 - 10 gives 49990 as its first
              // byte.
              peer.send(get("/content/small.bin", "Range: bytes=-10\r\n"));
              auto tail = peer.reply();
              EXPECT_EQ(tail.status, 206);
              EXPECT_EQ(tail.headers["content-range"], "bytes 49990-49999/50000");
          } },
        { "a file over 64 MiB is served whole", 4096,
          [&] {
              Peer peer(port);
              peer.send(get("/content/large.bin"));
              auto reply = peer.reply(5000ms, false);
              EXPECT_EQ(reply.status, 200);
              EXPECT_EQ(reply.headers["content-length"], std::to_string(65 * 1024 * 1024 + 1));
              // The head had 5 s; the body gets 20 s of its own, and every one of its 68,157,441
              // bytes has to arrive.
              EXPECT_TRUE(peer.take(65 * 1024 * 1024 + 1, 20000ms));
          } },
        { "%0a and %00 in a path neither forge nor cut a log line", 1024,
          [&] {
              Peer peer(port);
              // The doubled backslash is a single one on the wire, and the log is expected to show
              // it as \x5c while the percent escapes stay as they were sent. Were %0a decoded, the
              // rest would begin a log line of its own.
              peer.send(get("/content/x%0aGET%20/forged%20200%200.01ms%00cut\\"));
              EXPECT_EQ(peer.reply().status, 404);
              // Two raw bytes, one above ASCII and one control character. The status is not
              // checked; the reply is awaited so that the request has been handled before the log
              // is read.
              peer.send(get("/api/\xff\x01"));
              peer.reply();
              const std::string log = server->logText();
              // On failure the message shows at most the last 2,000 characters of the log.
              EXPECT_NE(log.find("GET /content/x%0aGET%20/forged%20200%200.01ms%00cut\\x5c 404 "), std::string::npos)
                  << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
              EXPECT_EQ(log.find("\nGET /forged"), std::string::npos);
              EXPECT_EQ(log.find('\0'), std::string::npos);
              EXPECT_EQ(log.find('\x01'), std::string::npos);
          } },
    });
}

// What "account/charge" takes for a store purchase.
std::string chargeBody(const std::string& sid, const rapidjson::Document& purchase)
{
    // Percent-encodes whatever is not a letter or digit. A '+' becomes %2B, for example; sent
    // bare, it would be read as a space in a form body and the signature would no longer match.
    auto encode = [](const std::string& text) {
        std::string out;
        // Room for a percent sign, two hex digits and the terminating zero.
        char hex[4];
        // The unsigned type matters: isalnum is undefined for negative values other than EOF, and
        // %02X would print a negative one with more than two digits.
        for (const unsigned char c : text) {
            if (std::isalnum(c) != 0) {
                out.push_back(static_cast<char>(c));
            } else {
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    };
    return "sid=" + sid + "&type=android&network=0&receipt=" + encode(purchase["purchase_data"].GetString())
        + "&signature=" + encode(purchase["signature"].GetString());
}

TEST_F(HostileClients, MoneyAndProgressCannotBeMintedOrTaken)
{
    runRows({
        { "on the built-in store key the program refuses to start unless --demo 1 says so", 1024,
          [&] {
              ServerChild refused({ "--db", ":memory:", "--content", (folder->path / "content").string() },
                                  folder->path / "refused.log");
              // Without --demo or a store key the child must exit by itself with code 2 and never
              // report a port.
              EXPECT_EQ(refused.port, 0);
              EXPECT_EQ(refused.waitExit(10000ms), 2);
              EXPECT_NE(refused.logText().find("built-in demo key"), std::string::npos) << refused.logText();
              // The counterpart: the same start with a key of its own needs no --demo, so the
              // refusal above was about the key.
              ServerChild ownKey({ "--db", ":memory:", "--content", (folder->path / "content").string(), "--store-key",
                                   "an-operator-key" },
                                 folder->path / "own-key.log");
              EXPECT_GT(ownKey.port, 0);
              EXPECT_EQ(server->logText().find("anyone can forge") != std::string::npos, true)
                  << "a demo says so when it starts";
          } },
        { "friends' help for the chapter past the released ones is refused (-7), nothing minted", 1024,
          [&] {
              const auto token = call("/social/login", "user_id=demo_eve");
              const std::string sid = login("hostile-eve", token["access_token"].GetString());
              auto status = call("/api/game/status", "sid=" + sid);
              // "game/status" gives level and coins as strings, while "account/update" gives them
              // as integers. With 40 levels to a chapter, 81 is the first level past the two
              // released chapters.
              ASSERT_STREQ(status["info"]["level"].GetString(), "81") << "demo_eve stands before chapter 3";
              EXPECT_EQ(statusOf(call("/api/freebite/request", "sid=" + sid + "&fb_uids=demo_amy,demo_ben,demo_cleo")),
                        -7);
              // The refusal is checked from the other side too: one of the friends asked must find
              // no "open" request waiting.
              const auto friendToken = call("/social/login", "user_id=demo_amy");
              const std::string amy = login("hostile-amy", friendToken["access_token"].GetString());
              const auto waiting = call("/api/game/request_list", "sid=" + amy + "&ver=1");
              for (const auto& request : waiting["requests"].GetArray()) {
                  EXPECT_STRNE(request["action"].GetString(), "open") << "no help asked for chapter 3";
              }
          } },
        { "the store simulator lists and consumes a buyer's own purchases only", 1024,
          [&] {
              const auto bought = call("/store/purchase", "product_id=bonbrix_gold_pack_100&buyer=alice");
              // The purchase has to succeed, since the checks below compare against its data.
              ASSERT_EQ(statusOf(bought), 1);
              const std::string data = bought["purchase_data"].GetString();
              // Counts the entries that carry exactly this purchase, so other purchases by the
              // same buyer do not disturb the result.
              auto listed = [&](const std::string& query) {
                  int found = 0;
                  const auto inventory = fetch("/store/purchases" + query);
                  for (const auto& entry : inventory["purchases"].GetArray()) {
                      found += data == entry["purchase_data"].GetString() ? 1 : 0;
                  }
                  return found;
              };
              EXPECT_EQ(listed("?buyer=alice"), 1);
              EXPECT_EQ(listed("?buyer=mallory"), 0);
              // A query that names no buyer must list nothing, not everybody's purchases.
              EXPECT_EQ(listed(""), 0);
              EXPECT_EQ(statusOf(call("/store/consume", "buyer=mallory&purchase_data=" + data)), -1);
          } },
        { "a receipt credited to one account answers -8 to another, -2 to its own", 1024,
          [&] {
              const auto bought = call("/store/purchase", "product_id=bonbrix_gold_pack_100&buyer=bob");
              const std::string owner = login("hostile-receipt-owner");
              const std::string thief = login("hostile-receipt-thief");
              // The order matters: the receipt must first be credited to its owner, because -8 and
              // -2 both describe a receipt that has already been used.
              EXPECT_EQ(statusOf(call("/api/account/charge", chargeBody(owner, bought))), 1);
              const auto stolen = call("/api/account/charge", chargeBody(thief, bought));
              EXPECT_EQ(statusOf(stolen), -8);
              EXPECT_FALSE(stolen.HasMember("coins"));
              EXPECT_EQ(statusOf(call("/api/account/charge", chargeBody(owner, bought))), -2);
              // The second account still has its 1000 starting coins, so the refused receipt added
              // nothing.
              EXPECT_STREQ(call("/api/game/status", "sid=" + thief)["info"]["coins"].GetString(), "1000");
          } },
        { "account/update moves a level at most one chapter at once, then one question per 3 s", 1024,
          [&] {
              const std::string sid = login("hostile-jumper");
              const auto first = call("/api/account/update", "sid=" + sid + "&level=41");
              EXPECT_EQ(first["level"].GetInt(), 41) << "one chapter: what offline play can reach";
              EXPECT_EQ(statusOf(call("/api/props/use", "sid=" + sid + "&prop_id=4")), 1);
              EXPECT_EQ(statusOf(call("/api/game/open_chapter", "sid=" + sid)), 1);
              const auto second = call("/api/account/update", "sid=" + sid + "&level=81");
              // The first update reached 41. At one question per 3 s, hardly any time has passed
              // for more, so one further level is the most that may be accepted.
              EXPECT_LE(second["level"].GetInt(), 42) << "the next chapter at once is not believed";
              // The ceiling works out at 763 coins, in which 1000 is the --start-coins value given
              // to the server.
              EXPECT_LE(second["coins"].GetInt(), 1000 + 120 - 360 + 3);
          } },
        { "a read-only database: item use answers -1 storage failure, and the start says so", 2048,
          [&] {
              const fs::path data = folder->path / "read-only";
              // Declared outside the block because the session id is obtained from the first
              // server and used with the second; both open the same database file.
              std::string sid;
              {
                  // The inner block ends this server before the read-only one opens its database.
                  ServerChild writable(
                      { "--data", data.string(), "--content", (folder->path / "content").string(), "--demo", "1" },
                      folder->path / "writable.log");
                  Peer peer(writable.port);
                  peer.send(formPost("/api/account/login", "uuid=read-only-player"));
                  sid = json(peer.reply().body)["sid"].GetString();
              }
              // The file: form is an SQLite URI, and mode=ro opens the existing database without
              // write access.
              ServerChild readOnly({ "--db", "file:" + (data / "bonbrix.sqlite").string() + "?mode=ro", "--content",
                                     (folder->path / "content").string(), "--demo", "1" },
                                   folder->path / "read-only.log");
              ASSERT_GT(readOnly.port, 0);
              EXPECT_NE(readOnly.logText().find("is read-only"), std::string::npos) << readOnly.logText();
              Peer peer(readOnly.port);
              peer.send(formPost("/api/props/use", "sid=" + sid + "&prop_id=1"));
              const auto used = json(peer.reply().body);
              EXPECT_EQ(statusOf(used), -1);
              EXPECT_STREQ(used["error_msg"].GetString(), "storage failure");
          } },
        { "2,000 logins from one device leave 8 live sessions", 4096,
          [&] {
              // With the 2,000 logins below this makes 2,001 sessions, of which 8 may stay. The
              // first must be gone and the newest must still work.
              const std::string first = login("hostile-many-logins");
              std::string last;
              Peer peer(server->port);
              // One connection carries all of these logins, so the row does not open 2,000
              // sockets.
              for (int i = 0; i < 2000; ++i) {
                  peer.send(formPost("/api/account/login", "uuid=hostile-many-logins"));
                  last = json(peer.reply().body)["sid"].GetString();
              }
              EXPECT_EQ(statusOf(call("/api/game/status", "sid=" + first)), -99);
              EXPECT_EQ(statusOf(call("/api/game/status", "sid=" + last)), 1);
          } },
        { "invalid UTF-8 names are refused at the door", 1024,
          [&] {
              const std::string sid = login("hostile-utf8");
              // C3 announces a two-byte character, but 28 is a plain "(" and no continuation byte.
              EXPECT_EQ(statusOf(call("/api/account/update", "sid=" + sid + "&level=1&name=%C3%28")), -1);
              // These bytes have the right shape for three-byte UTF-8 but stand for the surrogate
              // U+D800, which UTF-8 does not permit. A check of lead and continuation bytes alone
              // would let them through.
              EXPECT_EQ(statusOf(call("/api/account/update", "sid=" + sid + "&level=1&name=%ED%A0%80")), -1);
              // The valid counterpart, U+5C0F in three bytes, shows that names outside ASCII are
              // accepted.
              EXPECT_EQ(statusOf(call("/api/account/update", "sid=" + sid + "&level=1&name=%E5%B0%8F")), 1);
              // FF and FE occur nowhere in valid UTF-8; the social endpoint has to refuse them as
              // well.
              EXPECT_EQ(statusOf(call("/social/users", "id=bad_utf8&name=%FF%FE")), -1);
          } },
    });
}

} // namespace
