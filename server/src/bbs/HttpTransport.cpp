/*
 * Runs an HTTP/1.1 server over TCP on a fixed set of threads, each with its own event loop. The
 * first worker's loop accepts connections and deals them round-robin to the workers; from then on
 * a session lives on one thread, so its state and its worker's lists need no lock. A session loops
 * through waiting, reading header and body, calling the handler and writing the reply, until
 * either side ends the connection. The handler runs on the loop's own thread, so a slow one holds
 * up the other connections of that worker. The calls go in order: construct, `listen`, `start`,
 * `stop`.
 */
#include "bbs/HttpTransport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <list>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace bbs::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bh = boost::beast::http;
using tcp = net::ip::tcp;
using ErrorCode = boost::system::error_code;

// `maxBytes` counts input bytes, so the result can be four times as long. The backslash is escaped
// too, so that a literal "\x0a" in the input cannot be mistaken for an escaped newline.
std::string escapeForLog(std::string_view text, std::size_t maxBytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    for (const char c : text.substr(0, maxBytes)) {
        // Where `char` is signed, bytes from 0x80 up are negative and would index `digits` out of
        // range. As unsigned, 0xc3 gives digits 12 and 3, written "\xc3".
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        }
    }
    return out;
}

// Decodes one level of percent escapes: "%2541" becomes "%41", not "A". Broken or cut-off escapes
// are copied as they stand, and '+' is not turned into a space.
std::string decodePath(std::string_view text)
{
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "%41" the last one is at index 2 of size 3,
        // while "%4" fails the test and is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

namespace {

// A span of an open file as a reply body, read piece by piece while it is written.
struct FileSpanBody {
    // Owns the descriptor and closes it on destruction. Copying is deleted because two owners
    // would close the same descriptor twice.
    struct value_type {
        FileSpan span;
        value_type() = default;
        value_type(const value_type&) = delete;
        value_type& operator=(const value_type&) = delete;
        value_type(value_type&& other) noexcept
            : span(std::exchange(other.span, FileSpan {}))
        {
        }
        // Swapping hands the old descriptor to `other`, which closes it when it is destroyed
        // itself.
        value_type& operator=(value_type&& other) noexcept
        {
            std::swap(span, other.span);
            return *this;
        }
        ~value_type()
        {
            if (span.descriptor >= 0) {
                ::close(span.descriptor);
            }
        }
    };

    static std::uint64_t size(const value_type& body) { return body.span.length; }

    // Beast calls `init` once and then `get` until no more is promised. A returned buffer has to
    // stay valid just until the next `get`, which is why one `piece` can be refilled for the whole
    // file.
    class writer {
    public:
        using const_buffers_type = net::const_buffer;

        // Keeps a reference into the body, so the message must stay in place for as long as its
        // serializer is in use.
        template <bool isRequest, class Fields>
        writer(bh::header<isRequest, Fields>&, value_type& body)
            : span(body.span)
        {
        }
        void init(ErrorCode& ec) { ec = {}; }
        boost::optional<std::pair<const_buffers_type, bool>> get(ErrorCode& ec)
        {
            ec = {};
            if (sent >= span.length) {
                return boost::none;
            }
            // A span of 40000 bytes goes out as 16384, 16384 and 7232 bytes when the reads are
            // full.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), span.length - sent));
            const ssize_t got = ::pread(span.descriptor, piece.data(), want, static_cast<off_t>(span.offset + sent));
            // Zero means the file ended before the promised length. Content-Length has already
            // been announced, so the reply cannot be completed and the error ends the connection.
            if (got <= 0) {
                ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
                return boost::none;
            }
            // A short read is fine: the next call goes on from the bytes really obtained.
            sent += static_cast<std::uint64_t>(got);
            return std::make_pair(net::const_buffer(piece.data(), static_cast<std::size_t>(got)), sent < span.length);
        }

    private:
        const FileSpan& span;
        std::uint64_t sent = 0;
        std::array<char, 16 * 1024> piece; // NOLINT(cppcoreguidelines-pro-type-member-init): filled by each read
    };
};

class Session;

// One thread and its event loop, with the connections it serves.
struct Worker {
    explicit Worker(int workerIndex)
        : index(workerIndex)
    {
    }
    int index;
    // Plain pointers that own nothing: a session adds itself when built and removes itself when
    // destroyed. These containers stand before `loop` because members are destroyed in reverse
    // order, and handlers dropped with the loop may release sessions that still reach in here.
    std::unordered_set<Session*> sessions;
    std::list<Session*> idle; // waiting for a request to begin, longest waiting first
    // Changed on the worker's own thread but read by `openConnections` from others, hence atomic.
    std::atomic<std::size_t> count { 0 };
    net::io_context loop { 1 };
    // Keeps `loop.run()` from returning while there is no connection; `stop` releases it.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> keep;
    std::thread thread;
};

// What the connections share: the limits, the callbacks, the workers and the listener.
struct Core {
    Limits limits;
    Transport::Handler handle;
    Transport::Logger log;
    Transport::Refusal describeRefusal;
    std::vector<std::unique_ptr<Worker>> workers;
    // Declared after `workers` so that it is destroyed first, since it uses the first worker's
    // loop. The same holds for `acceptPause`.
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptPause;
    // Touched in `accept` alone, which runs on the first worker's thread, so it needs no lock.
    std::size_t nextWorker = 0;
    std::size_t perWorkerCap = 1;
    std::atomic<bool> stopping { false };
    bool started = false;

    void accept();
    void adopt(Worker& worker, tcp::socket socket);
};

// The peer's bytes ended the header or body in a way HTTP does not allow (as opposed to the
// connection ending early).
bool isMalformed(const ErrorCode& ec)
{
    // The category separates parser errors from socket errors and timeouts. `bad_method` yields
    // true and is answered with 400; a connection reset yields false and is closed without a
    // reply.
    return ec.category() == bh::make_error_code(bh::error::bad_method).category() && ec != bh::error::end_of_stream
        && ec != bh::error::partial_message;
}

// Kept alive by the `shared_ptr` its pending handler captures. Once a handler returns without
// starting another operation, the session is destroyed and leaves its worker's books.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Core& transport, Worker& home, tcp::socket socket)
        : owner(transport)
        , worker(home)
        , stream(std::move(socket))
    {
        // Fails when the peer has already gone; the address is then empty and the next read
        // reports the broken connection.
        ErrorCode ignored;
        const auto peer = stream.socket().remote_endpoint(ignored);
        remote = ignored ? std::string() : peer.address().to_string();
        stream.socket().set_option(tcp::no_delay(true), ignored);
        worker.sessions.insert(this);
        ++worker.count;
    }
    ~Session()
    {
        leaveIdle();
        worker.sessions.erase(this);
        --worker.count;
    }

    // Separate from the constructor because `shared_from_this` works only once a `shared_ptr` owns
    // the object.
    void start() { waitForRequest(); }

    // Closes at once unless a reply is being written, which then gets a second to finish.
    void onStop()
    {
        // `Handling` is not seen here, since the handler runs without giving the thread back to
        // the loop.
        if (state == State::Writing) {
            keepAlive = false;
            stream.expires_after(std::chrono::seconds(1));
        } else {
            closeNow();
        }
    }
    // Makes room for a new connection.
    void evict()
    {
        // Leaves the list right away, because the cancelled read's handler runs later and the next
        // newcomer would otherwise pick this same session again.
        leaveIdle();
        closeNow();
    }
    // Errors are ignored, so a repeated call does no harm. A pending operation completes with an
    // error, and its handler then lets go of the session.
    void closeNow()
    {
        ErrorCode ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.socket().close(ignored);
    }

private:
    enum class State { Waiting, Reading, Handling, Writing, Closing };

    const Limits& limits() const { return owner.limits; }

    void enterIdle()
    {
        // Appending keeps the longest waiting at the front. The stored iterator stays valid while
        // others leave, so removal needs no search.
        worker.idle.push_back(this);
        idleSlot = std::prev(worker.idle.end());
    }
    void leaveIdle()
    {
        if (idleSlot) {
            worker.idle.erase(*idleSlot);
            idleSlot.reset();
        }
    }

    void waitForRequest()
    {
        if (owner.stopping) {
            closeNow();
            return;
        }
        // Waiting on the socket here could stall until the timeout, as the peer may have nothing
        // more to send.
        if (buffer.size() > 0) { // a pipelined request is already here
            readHeader();
            return;
        }
        state = State::Waiting;
        enterIdle();
        // A new connection gets the header time for its first byte; a kept-alive one its idle time.
        stream.expires_after(served == 0 ? limits().headerTimeout : limits().idleTimeout);
        // Reads the first bytes apart from the header parse, so that the idle time ends and the
        // header time begins when a request really starts.
        stream.async_read_some(buffer.prepare(4096), [self = shared_from_this()](ErrorCode ec, std::size_t got) {
            self->leaveIdle();
            if (ec) {
                self->closeNow();
                return;
            }
            self->buffer.commit(got);
            self->readHeader();
        });
    }

    void readHeader()
    {
        state = State::Reading;
        // A Beast parser handles one message, so each request gets a new one, with its limits set
        // before reading begins.
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
        parser->body_limit(limits().maxBody);
        // One deadline for the whole header: bytes trickling in do not extend it.
        stream.expires_after(limits().headerTimeout);
        bh::async_read_header(stream, buffer, *parser,
                              [self = shared_from_this()](ErrorCode ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(ErrorCode ec)
    {
        if (ec == bh::error::header_limit) {
            refuse(431, "request header too large");
            return;
        }
        // Raised this early when Content-Length alone already exceeds the limit; a chunked body
        // runs into it in `readBody`.
        if (ec == bh::error::body_limit) {
            refuse(413, "request too large");
            return;
        }
        if (ec) {
            if (isMalformed(ec)) {
                refuse(400, "malformed request");
            } else {
                closeNow();
            }
            return;
        }
        const auto& header = parser->get();
        if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) > limits().maxHeaderFields) {
            refuse(431, "too many header fields");
            return;
        }
        const auto encoding = header[bh::field::content_encoding];
        if (!encoding.empty() && !beast::iequals(encoding, "identity")) {
            refuse(415, "compressed request bodies are not accepted");
            return;
        }
        const auto transfer = header[bh::field::transfer_encoding];
        // A list such as "gzip, chunked" is refused as well, because the value must be exactly
        // "chunked", in any letter case.
        if (!transfer.empty() && !beast::iequals(transfer, "chunked")) {
            refuse(415, "transfer codings other than chunked are not accepted");
            return;
        }
        if (parser->is_done()) {
            dispatch();
            return;
        }
        // Such a client holds its body back until told to go on. Asking after the checks above
        // means a refused request need not send it. The text is static because it must outlive the
        // asynchronous write.
        if (beast::iequals(header[bh::field::expect], "100-continue")) {
            static constexpr std::string_view goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            stream.expires_after(limits().writeStallTimeout);
            net::async_write(stream, net::buffer(goOn.data(), goOn.size()),
                             [self = shared_from_this()](ErrorCode error, std::size_t) {
                                 if (error) {
                                     self->closeNow();
                                     return;
                                 }
                                 self->readBody();
                             });
            return;
        }
        readBody();
    }

    void readBody()
    {
        stream.expires_after(limits().bodyTimeout);
        bh::async_read(stream, buffer, *parser, [self = shared_from_this()](ErrorCode ec, std::size_t) {
            if (ec == bh::error::body_limit) {
                self->refuse(413, "request too large");
            } else if (ec) {
                if (isMalformed(ec)) {
                    self->refuse(400, "malformed request");
                } else {
                    self->closeNow();
                }
            } else {
                self->dispatch();
            }
        });
    }

    void dispatch()
    {
        state = State::Handling;
        auto& message = parser->get();
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // Split before decoding, so that an escaped question mark stays in the path: "/a%3Fb?x=1"
        // gives path "/a?b" and query "x=1".
        const auto mark = request.target.find('?');
        request.path = decodePath(std::string_view(request.target).substr(0, mark));
        if (mark != std::string::npos) {
            request.query = std::string_view(request.target).substr(mark + 1);
        }
        request.body = std::move(message.body());
        request.remoteAddress = remote;
        request.range = std::string(message[bh::field::range]);
        keepAlive = message.keep_alive() && !owner.stopping;
        const unsigned version = message.version();
        const bool head = message.method() == bh::verb::head;
        // Ends the life of `message`; whatever is needed later has been copied out above.
        parser.reset();

        Response response;
        const auto began = std::chrono::steady_clock::now();
        try {
            owner.handle(worker.index, request, response);
        } catch (...) {
            // Starts from an empty reply so that nothing half filled in by the handler is sent.
            response = Response {};
            response.status = 500;
            response.body = "internal error\n";
        }
        const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began);
        // The log gets the path undecoded and without its query.
        const std::string_view rawPath = std::string_view(request.target).substr(0, mark);
        owner.log(LogEntry { request.method, rawPath, response.status, elapsed.count() });
        ++served;
        send(std::move(response), version, head);
    }

    // `set` replaces a field of the same name, so an entry in `headers` can override the content
    // type, and the last of several equal names wins.
    template <class Message>
    void fillHeader(Message& message, const Response& response, bool closing)
    {
        message.set(bh::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers) {
            message.set(name, value);
        }
        message.keep_alive(!closing);
    }

    void send(Response response, unsigned version, bool head)
    {
        state = State::Writing;
        const auto status = static_cast<bh::status>(response.status);
        // Three kinds of reply: a file streamed from its descriptor, a text body, and for HEAD an
        // empty body whose Content-Length is still that of the file or text.
        if (response.file.descriptor >= 0 && !head) {
            fileReply.emplace(status, version);
            fillHeader(*fileReply, response, !keepAlive);
            // Passes ownership to the body, which closes the descriptor when `fileReply` is reset.
            fileReply->body().span = std::exchange(response.file, FileSpan {});
            fileReply->content_length(fileReply->body().span.length);
            fileWriter.emplace(*fileReply);
            writeSome(*fileWriter);
            return;
        }
        textReply.emplace(status, version);
        fillHeader(*textReply, response, !keepAlive);
        if (response.file.descriptor >= 0) {
            textReply->content_length(response.file.length);
            ::close(response.file.descriptor);
        } else if (head) {
            textReply->content_length(response.body.size());
        } else {
            textReply->body() = std::move(response.body);
            textReply->content_length(textReply->body().size());
        }
        textWriter.emplace(*textReply);
        writeSome(*textWriter);
    }

    template <class Serializer>
    void writeSome(Serializer& writer)
    {
        // Each piece must go out within the stall time, so a reader that stops reading is dropped
        // while one that reads slowly still gets the whole file.
        stream.expires_after(limits().writeStallTimeout);
        // `writer` is one of the session's own members, so capturing `self` keeps it alive as
        // well.
        bh::async_write_some(stream, writer, [self = shared_from_this(), &writer](ErrorCode ec, std::size_t) {
            if (ec) {
                self->closeNow();
                return;
            }
            if (!writer.is_done()) {
                self->writeSome(writer);
                return;
            }
            self->afterReply();
        });
    }

    void afterReply()
    {
        // Writers go before the replies they refer to.
        textWriter.reset();
        textReply.reset();
        fileWriter.reset();
        fileReply.reset();
        if (keepAlive && !owner.stopping) {
            waitForRequest();
        } else {
            closeGracefully();
        }
    }

    // A request the transport answers itself, before any handler: the reply says why and the
    // connection ends (what the peer sends after it is not read as a request).
    void refuse(int status, const char* reason)
    {
        std::string method = "-";
        std::string path = "-";
        // Until the header is complete, method and target may be missing or partial, so the log
        // shows "-" for them.
        if (parser && parser->is_header_done()) {
            method = std::string(parser->get().method_string());
            const auto target = parser->get().target();
            path = std::string(target.substr(0, target.find('?')));
        }
        Response response;
        response.status = status;
        owner.describeRefusal(decodePath(path), status, reason, response);
        owner.log(LogEntry { method, path, status, 0.0 });
        parser.reset();
        keepAlive = false;
        // 11 is Beast's number for HTTP/1.1.
        send(std::move(response), 11, false);
    }

    // Ends the sending side, then reads (and drops) what the peer still sends for a short while, so
    // that the reply is not lost to a reset caused by unread data.
    void closeGracefully()
    {
        state = State::Closing;
        ErrorCode ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        buffer.consume(buffer.size());
        // Set once for the whole drain; `drain` does not renew it, so a peer that keeps sending
        // cannot hold the connection open.
        stream.expires_after(std::chrono::seconds(1));
        drain();
    }
    void drain()
    {
        // The second bound, on volume: with full reads of 4096 bytes, 256 reads make exactly 1 MiB
        // and the connection closes after the 257th.
        if (drained > 1024 * 1024) {
            closeNow();
            return;
        }
        stream.async_read_some(net::buffer(scratch), [self = shared_from_this()](ErrorCode ec, std::size_t got) {
            self->drained += got;
            if (ec) {
                self->closeNow();
                return;
            }
            self->drain();
        });
    }

    Core& owner;
    Worker& worker;
    beast::tcp_stream stream;
    // Outlives a single request: bytes read beyond its end are the start of the next one.
    beast::flat_buffer buffer;
    std::string remote;
    std::optional<bh::request_parser<bh::string_body>> parser;
    // The replies and their writers are members because the asynchronous writes go on after `send`
    // has returned.
    std::optional<bh::response<bh::string_body>> textReply;
    std::optional<bh::response_serializer<bh::string_body>> textWriter;
    std::optional<bh::response<FileSpanBody>> fileReply;
    std::optional<bh::response_serializer<FileSpanBody>> fileWriter;
    std::optional<std::list<Session*>::iterator> idleSlot;
    std::array<char, 4096> scratch {};
    std::size_t drained = 0;
    std::uint64_t served = 0;
    bool keepAlive = true;
    State state = State::Waiting;
};

// Open files the system lets this process have: raised to its hard limit, since every
// connection holds one.
std::size_t raiseFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        // The hard limit may be unlimited, so the request is capped at 1048576. If it is refused,
        // the current soft limit is returned.
        raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace

struct Transport::Impl : Core { };

// Must run on `worker`'s thread, since it touches that worker's lists.
void Core::adopt(Worker& worker, tcp::socket socket)
{
    // Returning destroys the socket and so closes it. A session created now could miss the round
    // of `onStop` calls.
    if (stopping) {
        return;
    }
    if (worker.count >= perWorkerCap) {
        // Full: the connection that has waited longest for a request makes room. With none idle,
        // the new one is turned away.
        if (worker.idle.empty()) {
            ErrorCode ignored;
            socket.close(ignored);
            return;
        }
        // The evicted session is counted until its cancelled read completes, so `count` may stand
        // above the cap for a moment.
        worker.idle.front()->evict();
    }
    auto session = std::make_shared<Session>(*this, worker, std::move(socket));
    session->start();
}

void Core::accept()
{
    // Workers take turns: with three of them the order is 0, 1, 2, 0.
    Worker& target = *workers[nextWorker];
    nextWorker = (nextWorker + 1) % workers.size();
    // `target.loop` becomes the loop of the new socket, but this handler runs on the acceptor's
    // loop. That is why `adopt` is posted to the target rather than called.
    acceptor->async_accept(target.loop, [this, &target](ErrorCode ec, tcp::socket socket) {
        if (stopping || ec == net::error::operation_aborted) {
            return;
        }
        if (ec) {
            // Out of descriptors or a passing failure: wait a moment instead of spinning.
            acceptPause->expires_after(std::chrono::milliseconds(20));
            acceptPause->async_wait([this](ErrorCode error) {
                if (!error && !stopping) {
                    accept();
                }
            });
            return;
        }
        net::post(target.loop, [this, &target, s = std::move(socket)]() mutable { adopt(target, std::move(s)); });
        accept();
    });
}

Transport::Transport(Limits limits, Handler handle, Logger log, Refusal describeRefusal)
    : impl(std::make_unique<Impl>())
{
    impl->limits = limits;
    impl->handle = std::move(handle);
    impl->log = std::move(log);
    impl->describeRefusal = std::move(describeRefusal);
    const int threads = std::max(1, limits.threads);
    for (int i = 0; i < threads; ++i) {
        impl->workers.push_back(std::make_unique<Worker>(i));
    }
    const std::size_t files = raiseFileLimit();
    // Leaves 64 descriptors for the rest of the process. With 1024 files, a limit of 5000
    // connections and 4 workers, 960 are usable and each worker gets 240.
    const std::size_t usable = files > 128 ? files - 64 : 64;
    // The division rounds down, so 10 connections over 4 workers allow 2 each, 8 in all. The lower
    // bound of 1 keeps a worker from turning everyone away.
    impl->perWorkerCap = std::max<std::size_t>(1, std::min(limits.maxConnections, usable) / impl->workers.size());
}

Transport::~Transport()
{
    try {
        stop();
    } catch (...) { // a thread that cannot be joined: nothing better to do while going away
    }
}

// Returns the port really bound, which matters for port 0, where the system picks one; -1 means
// failure, with `error` set. Only the first resolved address is tried.
int Transport::listen(const std::string& host, int port, std::string& error)
{
    ErrorCode ec;
    tcp::resolver resolver(impl->workers.front()->loop);
    const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        error = "cannot resolve " + host + ": " + ec.message();
        return -1;
    }
    const tcp::endpoint endpoint = found.begin()->endpoint();
    auto& acceptor = impl->acceptor.emplace(impl->workers.front()->loop);
    // SO_REUSEADDR only: two servers must never share one fixed port.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
        // Without an acceptor, a later `start` does nothing.
        impl->acceptor.reset();
        return -1;
    }
    return acceptor.local_endpoint().port();
}

void Transport::start()
{
    // `started` is not cleared by `stop`, so a stopped transport cannot be started again.
    if (impl->started || !impl->acceptor) {
        return;
    }
    impl->started = true;
    impl->acceptPause.emplace(impl->workers.front()->loop);
    for (auto& worker : impl->workers) {
        // The guard must exist before the thread runs, or `run` could find no work and return at
        // once.
        worker->keep.emplace(worker->loop.get_executor());
        worker->thread = std::thread([&loop = worker->loop] { loop.run(); });
    }
    // Posted so that, once the threads run, the acceptor is used from the first worker's thread
    // alone.
    net::post(impl->workers.front()->loop, [this] { impl->accept(); });
}

void Transport::stop()
{
    // The first call does the work; a second one returns at once, even if the first is still
    // joining. It must not be called from a handler, because a worker thread cannot join itself.
    if (!impl->started || impl->stopping.exchange(true)) {
        return;
    }
    net::post(impl->workers.front()->loop, [this] {
        ErrorCode ignored;
        impl->acceptor->close(ignored);
        impl->acceptPause->cancel();
    });
    for (auto& worker : impl->workers) {
        net::post(worker->loop, [&worker = *worker] {
            // onStop may close a session, which then leaves the set from its own handler later.
            const std::vector<Session*> open(worker.sessions.begin(), worker.sessions.end());
            for (Session* session : open) {
                session->onStop();
            }
        });
        // Tasks already posted still run. The loop returns once its sessions have finished their
        // last operations, which is what the joins below wait for.
        worker->keep.reset();
    }
    for (auto& worker : impl->workers) {
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
}

// Adds up the counters one after another while they may change, so the total is approximate.
// Sessions that are closed but not yet destroyed are included.
std::size_t Transport::openConnections() const
{
    std::size_t total = 0;
    for (const auto& worker : impl->workers) {
        total += worker->count;
    }
    return total;
}

} // namespace bbs::http
