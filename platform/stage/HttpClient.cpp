/*
 * Carries HTTP requests from the main thread to a worker thread and their outcomes back. send
 * copies a request into a Job, files the request itself under an id in MainSide and queues the
 * job. workerLoop takes the jobs in order, perform runs each through curl, and a task with the id
 * and the Result is posted back, where MainSide::handOver finds the request and calls its handler.
 * The job queue is guarded by the mutex. shutdown has to join the worker before it frees the curl
 * handle and lets go of MainSide.
 */
#include "stage/HttpClient.h"

#include "stage/Log.h"
#include "stage/MainThreadQueue.h"

#include <curl/curl.h>

#include <optional>
#include <unordered_map>

namespace stage {

// A copy of everything the transfer needs, so the worker does not read the HttpRequest, whose
// fields the main thread may change meanwhile.
struct HttpClient::Job {
    std::uint64_t id = 0;
    std::string url;
    HttpRequest::Type type = HttpRequest::Type::Get;
    std::vector<std::string> headers;
    std::vector<char> body;
    std::chrono::milliseconds connectTimeout {};
    std::chrono::milliseconds totalTimeout {};
    std::size_t maxBodyBytes = 0;
    std::string caBundle;
    // The reply's place in the main-thread queue, with the default delivery.
    std::optional<MainThreadQueue::Job> handOver;
};

struct HttpClient::Result {
    bool succeeded = false;
    long responseCode = 0;
    std::vector<char> data;
    std::string error;
};

// The client owns this through a shared pointer, while the worker and its tasks hold weak ones; a
// task that finds it gone drops its reply.
struct HttpClient::MainSide {
    HttpClient* client = nullptr;
    std::unordered_map<std::uint64_t, RefPtr<HttpRequest>> inFlight;

    void handOver(std::uint64_t id, Result result)
    {
        auto found = inFlight.find(id);
        if (found == inFlight.end())
            return;
        // Taken out of the map before the handler runs, so pendingCount no longer counts it and
        // the handler may send again or shut the client down.
        RefPtr<HttpRequest> request = std::move(found->second);
        inFlight.erase(found);
        RefPtr<HttpResponse> response = RefPtr<HttpResponse>::adopt(new HttpResponse(request.get()));
        response->succeeded = result.succeeded;
        response->responseCode = result.responseCode;
        response->data = std::move(result.data);
        response->error = std::move(result.error);
        if (request->callback) {
            // The handler may destroy the client (or the request's last other owner).
            auto callback = request->callback;
            callback(client, response.get());
        }
    }
};

namespace {

std::unique_ptr<HttpClient>& instanceSlot()
{
    static std::unique_ptr<HttpClient> instance;
    return instance;
}

struct BodySink {
    std::vector<char>* data;
    std::size_t limit;
    bool overflowed = false;
};

size_t collectBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t length = size * count;
    // The data held never passes the limit, so the subtraction cannot wrap. With a limit of 10 and
    // 8 bytes held, a chunk of 3 exceeds the remaining 2 and none of it is stored.
    if (length > sink->limit - sink->data->size()) {
        sink->overflowed = true;
        return 0; // makes curl fail the transfer with a write error
    }
    sink->data->insert(sink->data->end(), bytes, bytes + length);
    return length;
}

bool hasHeader(const std::vector<std::string>& headers, std::string_view name)
{
    for (const std::string& line : headers) {
        // The name has to end the line or be followed by a separator, so "Expecting: x" does not
        // count as "Expect". The semicolon is curl's form for a header with an empty value.
        if (line.size() >= name.size() && line.compare(0, name.size(), name) == 0
            && (line.size() == name.size() || line[name.size()] == ':' || line[name.size()] == ';'))
            return true;
    }
    return false;
}

} // namespace

HttpClient* HttpClient::getInstance()
{
    // The queue is made first so that it is destroyed after the client at exit: the worker may
    // post into it until the client's shutdown has joined it.
    MainThreadQueue::shared();
    auto& instance = instanceSlot();
    if (!instance)
        instance = std::make_unique<HttpClient>();
    return instance.get();
}

void HttpClient::destroyInstance()
{
    instanceSlot().reset();
}

// Members are initialised in the order of their declaration, so deliversToSharedQueue reads
// deliver after the argument has been moved into it.
HttpClient::HttpClient(Deliver deliverTask)
    : deliver(std::move(deliverTask))
    , deliversToSharedQueue(!deliver)
    , mainSide(std::make_shared<MainSide>())
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!deliver) {
        // Built now so that it outlives a client kept in a static.
        MainThreadQueue& queue = MainThreadQueue::shared();
        deliver = [&queue](std::function<void()> task) { queue.post(std::move(task)); };
    }
    mainSide->client = this;
    multi = curl_multi_init();
}

HttpClient::~HttpClient()
{
    shutdown();
}

void HttpClient::send(HttpRequest* request)
{
    if (!request)
        return;
    if (!mainSide) {
        log("HTTP client is shut down; request %s dropped", request->getUrl().c_str());
        return;
    }
    Job job;
    job.id = nextId++;
    job.url = request->url;
    job.type = request->requestType;
    job.headers = request->headers;
    job.body = request->body;
    job.connectTimeout = connectTimeout;
    job.totalTimeout = totalTimeout;
    job.maxBodyBytes = maxBodyBytes;
    job.caBundle = caBundle;
    if (deliversToSharedQueue)
        job.handOver.emplace(std::string(job.type == HttpRequest::Type::Post ? "HTTP POST " : "HTTP GET ") + job.url);
    mainSide->inFlight.emplace(job.id, RefPtr<HttpRequest>(request));
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    startWorker();
}

std::size_t HttpClient::pendingCount() const
{
    return mainSide ? mainSide->inFlight.size() : 0;
}

void HttpClient::startWorker()
{
    // The first send starts the thread, which then serves the later ones. It gets a weak pointer
    // so that it does not keep the requests alive after shutdown.
    if (!worker.joinable() && !stopping)
        worker = std::thread([this, side = std::weak_ptr<MainSide>(mainSide)] { workerLoop(side); });
}

// May run again, as when the destructor follows an explicit shutdown: by then the worker is not
// joinable, multi is null and mainSide is empty.
void HttpClient::shutdown()
{
    // Set before the mutex is taken. The worker tests the flag under that mutex, so it either sees
    // it or is already waiting when notify_all comes; without the lock in between, the wake-up
    // could be missed and join would hang.
    stopping = true;
    {
        std::lock_guard lock(mutex);
        jobs.clear();
    }
    wake.notify_all();
    // curl allows this call from another thread while the worker is using the handle; it cuts
    // short the poll in perform.
    if (multi)
        curl_multi_wakeup(static_cast<CURLM*>(multi));
    if (worker.joinable())
        worker.join();
    // Closes the connections kept open for reuse.
    if (multi) {
        curl_multi_cleanup(static_cast<CURLM*>(multi));
        multi = nullptr;
    }
    // Releases the requests in flight here, on the main thread; queued delivery tasks find no
    // side to hand over to and do nothing.
    mainSide.reset();
}

void HttpClient::workerLoop(const std::weak_ptr<MainSide>& side)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        Result result;
        if (job.url.empty())
            result.error = "no URL: nothing sent";
        else
            result = perform(job);
        if (stopping)
            return;
        auto task = [side, id = job.id, result = std::move(result)]() mutable {
            if (auto alive = side.lock())
                alive->handOver(id, std::move(result));
        };
        if (job.handOver)
            job.handOver->post(std::move(task));
        else
            deliver(std::move(task));
    }
}

HttpClient::Result HttpClient::perform(const Job& job)
{
    Result result;
    CURL* easy = curl_easy_init();
    if (!easy) {
        result.error = "can not create a transfer";
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    BodySink sink { &result.data, job.maxBodyBytes };
    curl_slist* headerList = nullptr;
    for (const std::string& line : job.headers)
        headerList = curl_slist_append(headerList, line.c_str());
    // Without this, curl holds a larger POST body back for a second waiting for "100 Continue".
    if (!hasHeader(job.headers, "Expect"))
        headerList = curl_slist_append(headerList, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, since this runs on a worker thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(job.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(job.totalTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.caBundle.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, job.caBundle.c_str());
    // Refuses a body whose announced length is too large before it arrives; collectBody stops one
    // that grows past the limit unannounced.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    if (job.type == HttpRequest::Type::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
        // curl does not copy the body, so the job has to outlive the transfer. An empty body needs
        // "" and not null, which would make curl ask a read callback for data.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.body.empty() ? "" : job.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    // A multi handle, though it runs one transfer at a time: its poll can be woken by shutdown,
    // and it keeps connections open for the next job.
    auto* multiHandle = static_cast<CURLM*>(multi);
    // Stays a failure unless a DONE message for this handle replaces it, so a failed add or a loop
    // left early is not taken for success.
    CURLcode code = CURLE_FAILED_INIT;
    bool aborted = false;
    if (curl_multi_add_handle(multiHandle, easy) == CURLM_OK) {
        int running = 1;
        while (running) {
            if (curl_multi_perform(multiHandle, &running) != CURLM_OK)
                break;
            if (!running)
                break;
            if (stopping) {
                aborted = true;
                break;
            }
            // Returns early on activity, or when shutdown calls curl_multi_wakeup.
            curl_multi_poll(multiHandle, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multiHandle, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                code = message->data.result;
        }
        curl_multi_remove_handle(multiHandle, easy);
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.responseCode);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);

    // The order matters: a stop in collectBody reaches curl as a plain write error, so the
    // overflow flag is checked first to report the real reason. A status other than 200 fails but
    // keeps its body, while an oversized body is cleared.
    if (aborted) {
        result.error = "transfer aborted: client shutting down";
    } else if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "reply body larger than " + std::to_string(job.maxBodyBytes) + " bytes";
        result.data.clear();
    } else if (code != CURLE_OK) {
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
    } else if (result.responseCode != 200) {
        result.error = "HTTP status " + std::to_string(result.responseCode);
    } else {
        result.succeeded = true;
    }
    return result;
}

} // namespace stage
