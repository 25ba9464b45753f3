// A user status call from start() to its observer on the main thread, beside a bare libcurl
// transfer of the same request to the same loopback peer, in one run: the ratio is what the call
// object, the envelope, the reply reading and the two main-thread hand-overs cost.
#include "api/UserStatusAPI.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"

#include "host/NativeHost.h"
#include "stage/Director.h"
#include "stage/NotificationCenter.h"
#include "stage/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Valid JSON with status 1, so both benchmarks receive the same body bytes.
const char* kReply = R"({"status":1,"info":{"newest_version":"1.2.5","name":"Ann","level":"41","coins":"215",
"question_order":"12,3,27,0,1,2,4,5,6,7,8,9,10,11,13,14,15,16,17,18,19,20,21,22,23,24,25,26,28,29,30,31,32,33,34,35,36,37,38,39",
"chapter_info":{"chapter_id":2,"chapter_name":"x","opened":true,"open_by_friend":false,"headpic":[],"helpers":[]},
"exceed":12,"won":0.5,"ranking_info":[{"name":"a","headpic":"http://h/a.png","level":"50"}],"helper_info":[],
"max_level":200,"premium_user":0}})";

struct Peer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    Peer()
    {
        // Without this, Nagle's algorithm could hold back small writes and add waiting time to the
        // round trips.
        server.set_tcp_nodelay(true);
        // The pattern matches every path, so any POST gets the same reply.
        server.Post(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kReply, "application/json");
        });
        // The system picks a free port here, before the thread starts, so base() can already name
        // it.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~Peer()
    {
        // listen_after_bind() blocks its thread until stop(), so the join has to come second.
        server.stop();
        thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/api/"; }
};

Peer& peer()
{
    static Peer instance;
    return instance;
}

class Observer : public stage::Ref {
public:
    // Counts every notification without looking at its payload; the benchmark only needs to see
    // the number change.
    void onStatus(stage::Ref*) { ++seen; }
    int seen = 0;
};

// The library enters a benchmark function several times, so the flag limits this setup to the
// first entry.
void prepareProfile()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto folder = std::filesystem::temp_directory_path() / ("bonbrix-api-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    (void)stage::SettingsStore::getInstance()->open((folder / "settings.json").string());
    // Answers the Java getUUID call with a fixed string, so no Java side is needed.
    host::NativeHost::shared().offer({ "com/velorn/pralinko/GameActivity", "getUUID", "()Ljava/lang/String;" },
                                     [](const host::Arguments&) -> host::Result { return std::string("bench"); });
    Player::shareInstance()->sid = "0123456789abcdef0123456789abcdef";
    APIBase::setAPIBaseURL(peer().base());
}

// libcurl takes any return value other than the full byte count as a write error and aborts the
// transfer.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

static void BM_UserStatusCallToObserver(benchmark::State& state)
{
    prepareProfile();
    stage::RefPtr<Observer> observer = stage::RefPtr<Observer>::adopt(new Observer());
    stage::NotificationCenter::getInstance()->addObserver(observer.get(), &Observer::onStatus, USER_STATUS_API_NAME);
    for (auto _ : state) {
        int before = observer->seen;
        UserStatusAPI::create()->start();
        // Each pass runs the main loop until the count moves, say from 4 to 5, so one call
        // finishes before the next starts.
        while (observer->seen == before)
            stage::Director::getInstance().mainLoop(0.0f);
    }
    // Unregister while the observer is still alive; its RefPtr lets go when this function returns.
    stage::NotificationCenter::getInstance()->removeAllObservers(observer.get());
}
BENCHMARK(BM_UserStatusCallToObserver)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_BareCurlRoundTrip(benchmark::State& state)
{
    prepareProfile();
    // One handle serves all iterations, so libcurl can reuse the connection while the peer keeps
    // it open.
    CURL* easy = curl_easy_init();
    std::string url = peer().base() + "game/status?ranking_infov2=1";
    const char body[] = "sid=0123456789abcdef0123456789abcdef";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Makes the request a POST. libcurl keeps only the pointer, so body must outlive the
    // transfers.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    for (auto _ : state) {
        // An HTTP error status would still give CURLE_OK; only transfer failures are caught.
        if (curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("transfer failed");
    }
    // The handle refers to this list without copying it, so it is freed only after the last
    // transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareCurlRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
