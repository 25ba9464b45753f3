#pragma once

#include "stage/HttpRequest.h"
#include "stage/HttpResponse.h"
#include "stage/MainThreadQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stage {

// Sends HTTP requests on one worker thread owned by the client, one at a time in the order of
// `send`, and hands each reply to its request's handler on the main thread, in that same order
// (through the main-thread queue, which the director drains every frame). With that default
// delivery each request is a job of the queue (MainThreadQueue::Job) from `send` until its reply
// is queued, so a headless driver knows when no transfer is left under way.
//
// A request without a URL is answered as a failure without any transfer; sending one starts the
// worker early. Transfers verify TLS peers and host names, speak only http and https, follow no
// redirects, and fail past the time limits or when the body passes the size limit. Shutting the
// client down (or destroying it) aborts the transfer under way, joins the worker, drops every
// reply not yet delivered and closes the connections kept open for reuse. `send`, the setters
// and `shutdown` are main-thread calls.
class HttpClient {
public:
    // Runs a task on the main thread later; by default MainThreadQueue::shared().post.
    using Deliver = std::function<void(std::function<void()>)>;

    static constexpr std::chrono::milliseconds kDefaultConnectTimeout { 10000 };
    static constexpr std::chrono::milliseconds kDefaultTotalTimeout { 30000 };
    static constexpr std::size_t kDefaultMaxBodyBytes = 64u << 20;

    static HttpClient* getInstance();
    // Shuts the process-wide client down; the next getInstance makes a new one.
    static void destroyInstance();

    explicit HttpClient(Deliver deliver = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Retains the request until its reply has been handled (or dropped).
    void send(HttpRequest* request);

    // Limits for transfers sent afterwards.
    void setConnectTimeout(std::chrono::milliseconds limit) { connectTimeout = limit; }
    std::chrono::milliseconds getConnectTimeout() const { return connectTimeout; }
    void setTotalTimeout(std::chrono::milliseconds limit) { totalTimeout = limit; }
    std::chrono::milliseconds getTotalTimeout() const { return totalTimeout; }
    void setMaxBodyBytes(std::size_t limit) { maxBodyBytes = limit; }
    std::size_t getMaxBodyBytes() const { return maxBodyBytes; }
    // A PEM file of the certificate authorities to trust instead of the system's (a server
    // with its own authority); empty uses the system's. Peers are verified either way.
    void setCaBundle(std::string path) { caBundle = std::move(path); }
    const std::string& getCaBundle() const { return caBundle; }

    // Requests sent whose replies have not been handled yet.
    std::size_t pendingCount() const;
    bool isWorkerRunning() const { return worker.joinable(); }
    void shutdown();

private:
    struct Job;
    struct Result;
    struct MainSide;

    void startWorker();
    void workerLoop(const std::weak_ptr<MainSide>& side);
    Result perform(const Job& job);

    Deliver deliver;
    // Replies go to MainThreadQueue::shared() as results of a job per request (see its Job).
    bool deliversToSharedQueue = false;
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout;
    std::chrono::milliseconds totalTimeout = kDefaultTotalTimeout;
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    std::string caBundle;
    std::uint64_t nextId = 1;

    // Main thread only: the requests in flight, reached by delivery tasks through a weak
    // pointer so that tasks outliving the client do nothing.
    std::shared_ptr<MainSide> mainSide;

    // Shared with the worker.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::atomic<bool> stopping { false };
    void* multi = nullptr;
    std::thread worker;
};

} // namespace stage
