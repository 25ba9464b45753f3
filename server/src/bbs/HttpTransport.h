#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bbs::http {

// One request as the handlers see it: the whole header was read within its limits and the body
// (at most `Limits::maxBody` bytes) is complete.
struct Request {
    std::string method; // "GET", "HEAD", "POST", ...
    std::string target; // as sent: path and query, still percent-encoded
    std::string path; // the target's path, percent-decoded
    std::string_view query; // the target's query, still encoded (points into `target`)
    std::string body;
    std::string remoteAddress; // the peer's address in text form
    std::string range; // the "Range" header, empty when absent
};

// A file answer: `length` bytes of the open file `descriptor` from `offset`, read as they are sent
// so that a slow reader holds no more than one small buffer. The descriptor is closed afterwards.
struct FileSpan {
    int descriptor = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    FileSpan file; // used instead of `body` when its descriptor is set
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Limits {
    std::size_t maxBody = 64 * 1024; // request body (413 beyond)
    std::size_t maxHeaderBytes = 16 * 1024; // request line and header fields together (431 beyond)
    std::size_t maxHeaderFields = 100; // header fields (431 beyond)
    std::chrono::milliseconds headerTimeout { 10'000 }; // from a request's first byte to its blank line
    std::chrono::milliseconds bodyTimeout { 10'000 }; // the whole body
    std::chrono::milliseconds idleTimeout { 2'000 }; // between requests on a kept-alive connection
    std::chrono::milliseconds writeStallTimeout { 30'000 }; // a reply that makes no progress that long
    std::size_t maxConnections = 4096; // beyond it the longest idle connection is closed
    int threads = 4;
};

// A line of the request log: the method and path are the peer's bytes, escaped before they are
// written (see `escapeForLog`).
struct LogEntry {
    std::string_view method;
    std::string_view path;
    int status = 0;
    double milliseconds = 0;
};

// HTTP/1.1 on a fixed set of threads, each with its own event loop: a connection costs a socket and
// a small buffer, never a thread, so slow or idle peers cannot hold up the others. Requests on one
// connection (pipelined ones included) are answered in order. `handle` runs on the thread of the
// connection; `worker` (0 .. threads - 1) tells which thread that is.
class Transport {
public:
    using Handler = std::function<void(int worker, const Request&, Response&)>;
    using Logger = std::function<void(const LogEntry&)>;
    // Fills the reply to a request the transport refuses itself (`status` 400, 413, 415 or 431)
    // before any handler sees it; `path` is decoded, "-" when the request line was unreadable.
    using Refusal = std::function<void(const std::string& path, int status, const char* reason, Response&)>;

    Transport(Limits limits, Handler handle, Logger log, Refusal describeRefusal);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Binds and listens (SO_REUSEADDR only); 0 picks a free port. Returns the bound port, or -1
    // with `error` set.
    int listen(const std::string& host, int port, std::string& error);
    // Starts the threads. Call once after `listen`.
    void start();
    // Stops accepting, closes idle and half-read connections, lets replies being written finish
    // (within a second), and joins the threads. Safe to call twice.
    void stop();

    // Connections open now (for tests and the start-up line).
    std::size_t openConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The peer's bytes made safe for one log line: printable ASCII stays, everything else (control
// bytes, "\", non-ASCII) becomes \xHH; at most `maxBytes` input bytes are kept.
std::string escapeForLog(std::string_view text, std::size_t maxBytes = 200);

// Percent-decoding of a path ("+" stays "+").
std::string decodePath(std::string_view text);

} // namespace bbs::http
