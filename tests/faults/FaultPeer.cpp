/*
 * Plays one fault over raw loopback sockets, on a thread of its own. The constructor binds a port
 * chosen by the kernel and starts the thread, which accepts one connection at a time, reads the
 * request whole and then answers it as the fault demands. The test's thread and the peer's thread
 * share only atomics, plus descriptors that are set before the thread starts and closed after it
 * has been joined. A byte in a pipe ends the waits in poll when the peer is destroyed.
 */
#include "FaultPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t kFiftyMegabytes = 50u << 20;

// Sends all of `bytes`; false once the client has gone (never raises SIGPIPE).
bool sendAll(int connection, std::string_view bytes)
{
    // One send may take only part of the bytes, so the rest goes round again.
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// `extra` holds whole header lines, each with its own line end, or nothing.
std::string header(int status, const char* reason, std::string_view extra)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\n"
        + std::string(extra) + "Connection: close\r\n\r\n";
}

std::string withLength(int status, const char* reason, const std::string& body)
{
    return header(status, reason, "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
}

// The path of the request line, without the query; empty when the request is unreadable.
std::string readRequest(int connection)
{
    std::string text;
    char chunk[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t wanted = 0;
    while (true) {
        // The body is read too, although nobody looks at it: closing a socket with unread input
        // can reset the connection, and the client could lose the reply. The 4 is the blank line
        // that ends the header.
        if (headerEnd != std::string::npos && text.size() >= headerEnd + 4 + wanted)
            break;
        pollfd readable { connection, POLLIN, 0 };
        // The five seconds apply to each wait for more bytes, not to the request as a whole.
        if (::poll(&readable, 1, 5000) <= 0)
            return {};
        const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            return {};
        text.append(chunk, static_cast<std::size_t>(got));
        if (headerEnd == std::string::npos && (headerEnd = text.find("\r\n\r\n")) != std::string::npos) {
            std::string lower = text.substr(0, headerEnd);
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            // Header names may come in any case, hence the lowered copy. The 17 skips the line end
            // (2) and "content-length:" (15); strtoul passes over the space that follows.
            if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
                wanted = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
        }
    }
    // "GET /a/b?x=1 HTTP/1.1" has its first space at 3 and the "?" at 8, which gives the 4
    // characters "/a/b".
    const std::size_t space = text.find(' ');
    const std::size_t end = text.find_first_of(" ?", space + 1);
    if (space == std::string::npos || end == std::string::npos)
        return {};
    return text.substr(space + 1, end - space - 1);
}

} // namespace

const char* FaultPeer::memberTypesReply()
{
    return R"({"status":0,"sid":{},"user_id":[],"feedback_id":1,"is_first_login":"1","info":[],"coins":"40",)"
           R"("question_order":[1],"chapter":"c","requests":{},"freebite_count":"2","helper_count":"1",)"
           R"("duplicated_helper":[],"helper":7,"system_help":"no","link":9,"ranking_info":"r","open_chapter_user":5})";
}

FaultPeer::FaultPeer(Fault kind, std::function<std::string(const std::string&)> reply)
    : fault(kind)
    , successReply(std::move(reply))
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Port 0 lets the kernel pick a free one, so peers never compete for a fixed number;
    // getsockname then tells which it was.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    port = ntohs(address.sin_port);
    if (fault == Fault::Refuse) {
        // The port was free a moment ago and nothing listens on it now: connections are refused.
        ::close(listener);
        listener = -1;
        return;
    }
    // Listening starts before the constructor returns, so a client may connect at once: the
    // backlog keeps it until the thread accepts.
    if (::listen(listener, 16) != 0)
        std::abort();
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        std::abort();
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    thread = std::thread([this] { serve(); });
}

FaultPeer::~FaultPeer()
{
    if (thread.joinable()) {
        // Set before the byte is written, so that the woken thread sees it. The byte is never
        // read, which keeps the pipe readable and makes each later poll on it return immediately.
        stopping = true;
        (void)!::write(wakeWrite, "x", 1);
        thread.join();
    }
    for (int fd : { listener, wakeRead, wakeWrite })
        if (fd >= 0)
            ::close(fd);
}

bool FaultPeer::pause(int milliseconds, int connection)
{
    // POLLRDHUP reports a client that has closed its end even while no reply is being written.
    pollfd watched[2] = { { wakeRead, POLLIN, 0 }, { connection, POLLRDHUP, 0 } };
    ::poll(watched, 2, milliseconds);
    const bool closed = (watched[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    return !stopping && !closed;
}

bool FaultPeer::waitUntilIdle(std::chrono::milliseconds limit) const
{
    if (listener < 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The listener first: a connection still waiting there is not being served yet.
        pollfd waiting { listener, POLLIN, 0 };
        if (::poll(&waiting, 1, 0) == 0 && !serving)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void FaultPeer::serve()
{
    while (!stopping) {
        pollfd watched[2] = { { listener, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
        if (::poll(watched, 2, -1) <= 0 || stopping)
            break;
        // Raised before the accept: a connection is thus either still waiting at the listener or
        // covered by this flag, with no gap in which waitUntilIdle could miss it.
        serving = true;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            handle(connection);
        serving = false;
    }
    // Silent connections stay open until the peer stops, so their clients must give up by
    // themselves.
    for (int connection : held)
        ::close(connection);
}

void FaultPeer::handle(int connection)
{
    const std::string path = readRequest(connection);
    if (path.empty()) {
        ::close(connection);
        return;
    }
    // Counted before any reply goes out, so a client that has its answer finds its request
    // included.
    ++requests;
    // The exchange clears the flag as it reads it, so exactly one request gets this reply.
    if (expireNext.exchange(false)) {
        sendAll(connection, withLength(200, "OK", R"({"status":-99})"));
        ::close(connection);
        return;
    }
    const std::string success = successReply(path);
    switch (fault) {
    case Fault::Refuse:
    case Fault::CloseWithoutReply: break;
    case Fault::ResetMidBody: {
        // 223 of the 4000 announced bytes are sent before the reset.
        const std::string start = R"({"status":0,"padding":")" + std::string(200, 'x');
        sendAll(connection, header(200, "OK", "Content-Length: 4000\r\n") + start);
        // A zero linger turns the close into a reset.
        const linger abort { 1, 0 };
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
    }
    case Fault::DripWithinLimit: {
        const std::string whole = withLength(200, "OK", success);
        // Seven bytes a millisecond at most: a reply of 700 bytes takes 100 pieces, so at least
        // about a tenth of a second.
        for (std::size_t at = 0; at < whole.size() && pause(1, connection); at += 7) {
            if (!sendAll(connection, std::string_view(whole).substr(at, 7)))
                break;
        }
        break;
    }
    case Fault::DripPastLimit:
        // 20 bytes a second would need well over an hour for the announced 100000, so the client's
        // own limit has to end this.
        if (sendAll(connection, header(200, "OK", "Content-Length: 100000\r\n") + "{")) {
            while (pause(50, connection) && sendAll(connection, " ")) { }
        }
        break;
    case Fault::Status500: sendAll(connection, withLength(500, "Internal Server Error", R"({"status":0})")); break;
    case Fault::Status404: sendAll(connection, withLength(404, "Not Found", R"({"status":0})")); break;
    // The length is that of the half, so the transfer itself completes and only the content is
    // damaged.
    case Fault::Truncated: sendAll(connection, withLength(200, "OK", success.substr(0, success.size() / 2))); break;
    case Fault::StatusAsText:
        sendAll(connection, withLength(200, "OK", R"({"status":"0","error_msg":"typed"})"));
        break;
    case Fault::MemberTypes: sendAll(connection, withLength(200, "OK", memberTypesReply())); break;
    case Fault::HugeDeclared:
        // The few bytes sent fall far short of the announced length, so even a client that ignores
        // the size sees a broken transfer.
        if (sendAll(connection, header(200, "OK", "Content-Length: " + std::to_string(kFiftyMegabytes) + "\r\n")))
            sendAll(connection, R"({"status":0,"padding":")");
        break;
    case Fault::HugeStreamed: {
        const std::string chunk(64 * 1024, 'x');
        bool open = sendAll(connection, header(200, "OK", "") + R"({"status":0,"padding":")");
        // Up to 800 chunks of 64 KB; a client that hangs up ends the loop early through sendAll.
        for (std::size_t sent = 0; open && sent < kFiftyMegabytes && !stopping; sent += chunk.size())
            open = sendAll(connection, chunk);
        if (open)
            sendAll(connection, "\"}");
        break;
    }
    // Returns past the close below, as `held` now owns the connection. The peer counts as idle
    // again although the client is still waiting.
    case Fault::NeverAnswers: held.push_back(connection); return;
    }
    ::close(connection);
}
