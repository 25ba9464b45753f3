#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A misbehaving game server on loopback, written on raw sockets so that it can do what a real
// HTTP server never would: refuse, cut a body short with a reset, answer byte by byte, send far
// more than announced, or take a request and never answer. Every request on every connection
// meets the same fault. One connection per request (each reply says "Connection: close").
class FaultPeer {
public:
    enum class Fault {
        Refuse, // nothing listens on the port
        CloseWithoutReply, // reads the request, closes without a byte of reply
        ResetMidBody, // announces a body, sends part of it, then resets the connection
        DripWithinLimit, // the whole success reply, a few bytes at a time
        DripPastLimit, // an endless body, one byte every 50 ms
        Status500, // HTTP 500 with a readable envelope
        Status404, // HTTP 404 with a readable envelope
        Truncated, // status 200, the success reply cut in half (length matches the cut)
        StatusAsText, // {"status":"0"}
        MemberTypes, // status 0 with every known reply member of a wrong type
        HugeDeclared, // announces 50 MB in Content-Length
        HugeStreamed, // streams 50 MB without announcing a length
        NeverAnswers, // reads the request and keeps the connection open, silent
    };

    // `successReply` gives the body a well-behaved server would send for a path (without query).
    FaultPeer(Fault fault, std::function<std::string(const std::string& path)> successReply);
    ~FaultPeer();
    FaultPeer(const FaultPeer&) = delete;
    FaultPeer& operator=(const FaultPeer&) = delete;

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port) + "/api/"; }
    // The address of `path` (starting with "/") on this peer.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // The next request is answered, well-formed, with an expired session ({"status":-99}); the
    // fault meets the requests after it (the renewal's login). Before any request is sent.
    void expireNextSession() { expireNext = true; }
    // Requests read so far (a refusing peer reads none).
    std::size_t requestCount() const { return requests.load(); }
    // Waits until the peer has finished with every connection made so far: none is being served
    // and none waits to be accepted. A client that gave up on a reply may leave the peer still
    // writing to that connection (it notices the close at its next write) or its next request
    // still unread; counting requests before this would count them one exchange late. False when
    // that takes longer than `limit`.
    [[nodiscard]] bool waitUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // The reply body of the MemberTypes fault.
    static const char* memberTypesReply();

private:
    void serve();
    void handle(int connection);
    // Waits up to `milliseconds`, or until the peer stops or the client closes `connection`;
    // false in those two cases.
    bool pause(int milliseconds, int connection);

    Fault fault;
    std::function<std::string(const std::string&)> successReply;
    int listener = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<bool> expireNext { false };
    std::atomic<std::size_t> requests { 0 };
    std::atomic<bool> serving { false }; // from the wake-up for a new connection to its end
    std::vector<int> held; // peer thread only: connections of NeverAnswers
    std::thread thread;
};
