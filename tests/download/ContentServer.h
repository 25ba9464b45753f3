#pragma once

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// A content server on 127.0.0.1 for one test: answers GET /<path> with the body set for the path
// (404 for anything unknown), counts the requests per path, holds every path under "stall/"
// open after its first bytes until the server is stopped, and sends the body of every path under
// "slow/" at about 150 bytes a second (above the downloaders' low-speed floor).
class ContentServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string location;
        // The Content-Encoding the body is sent with, whatever the request accepts.
        std::string encoding;
    };

    static constexpr std::size_t kSlowBytesPerStep = 30;
    static constexpr std::chrono::milliseconds kSlowStep { 200 };

    ContentServer()
    {
        server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        server.set_keep_alive_max_count(1);
        server.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            std::string path = request.matches[1];
            std::unique_lock lock(mutex);
            ++requestCounts[path];
            if (path.rfind("stall/", 0) == 0) {
                lock.unlock();
                stall(response);
                return;
            }
            auto found = answers.find(path);
            if (found == answers.end()) {
                response.status = 404;
                response.set_content("<html>not found</html>", "text/html");
                return;
            }
            response.status = found->second.status;
            if (!found->second.location.empty())
                response.set_header("Location", found->second.location);
            if (!found->second.encoding.empty())
                response.set_header("Content-Encoding", found->second.encoding);
            if (path.rfind("slow/", 0) == 0) {
                drip(response, found->second.body);
                return;
            }
            response.set_content(found->second.body, "application/octet-stream");
        });
        port = server.bind_to_any_port("127.0.0.1");
        widenBacklog(port);
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop() made before the accept loop runs would be lost and the join would hang: wait for it.
        while (!server.is_running())
            std::this_thread::yield();
    }

    ~ContentServer()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        released.notify_all();
        server.stop();
        thread.join();
    }

    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    void set(const std::string& path, std::string body, int status = 200)
    {
        std::lock_guard lock(mutex);
        answers[path] = { status, std::move(body), {}, {} };
    }

    // Answers `path` with `encodedBody`, sent with the header "Content-Encoding: `encoding`".
    void setEncoded(const std::string& path, std::string encodedBody, std::string encoding)
    {
        std::lock_guard lock(mutex);
        answers[path] = { 200, std::move(encodedBody), {}, std::move(encoding) };
    }

    // Answers `path` with a redirection to `location` (an address).
    void redirect(const std::string& path, std::string location)
    {
        std::lock_guard lock(mutex);
        answers[path] = { 302, "moved", std::move(location), {} };
    }

    int requests(const std::string& path)
    {
        std::lock_guard lock(mutex);
        auto found = requestCounts.find(path);
        return found == requestCounts.end() ? 0 : found->second;
    }

    int totalRequests()
    {
        std::lock_guard lock(mutex);
        int total = 0;
        for (const auto& [path, count] : requestCounts)
            total += count;
        return total;
    }

    // The base address, ending in "/".
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    // The library listens with a backlog of 5: twenty transfers connecting at once would see
    // dropped connection attempts, which the client retries only after a second. Listening again
    // on the same socket widens the queue.
    static void widenBacklog(int port)
    {
        for (int descriptor = 3; descriptor < 1024; ++descriptor) {
            int accepting = 0;
            socklen_t size = sizeof accepting;
            if (::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 || !accepting)
                continue;
            sockaddr_in address {};
            socklen_t length = sizeof address;
            if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0
                && address.sin_family == AF_INET && ntohs(address.sin_port) == port)
                ::listen(descriptor, 128);
        }
    }

private:
    // Sends `body` (its length announced) a few bytes at a time until it is all sent or the server
    // stops.
    void drip(httplib::Response& response, const std::string& body)
    {
        response.set_content_provider(body.size(), "application/octet-stream",
                                      [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          std::unique_lock lock(mutex);
                                          if (offset > 0
                                              && released.wait_for(lock, kSlowStep, [this] { return stopping; }))
                                              return false;
                                          lock.unlock();
                                          std::size_t count = std::min(kSlowBytesPerStep, body.size() - offset);
                                          return sink.write(body.data() + offset, count);
                                      });
    }

    void stall(httplib::Response& response)
    {
        response.set_chunked_content_provider("application/zip", [this](std::size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                static const std::string start = "PK\x03\x04 partial body";
                sink.write(start.data(), start.size());
                return true;
            }
            // Hold the connection open without a byte more; bounded so that no test can hang here.
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(20), [this] { return stopping; });
            return false;
        });
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    std::map<std::string, Answer> answers;
    std::map<std::string, int> requestCounts;
};
