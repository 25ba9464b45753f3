// "game/status" under 64 concurrent keep-alive connections on loopback, on the file database in
// WAL mode (the default), beside a static page served by the same listener: requests per second
// and p99 latency as counters, so one run shows both side by side.

#include "bbs/HttpServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int connections = 64;
constexpr int requestsPerConnection = 150;

struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/bbs-bench-XXXXXX";
        // mkdtemp writes the generated name over the X's in place, so the pattern has to be a
        // writable array.
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder / "content" / "packs");
        // The temporary stream is flushed and closed at the end of this statement, so the chapter
        // list is on disk before the server starts.
        std::ofstream(folder / "content" / "packs.json") << R"({"chapters": ["packs/q1.zip", "packs/q2.zip"]})";
        bbs::Settings settings;
        settings.dataFolder = (folder / "data").string();
        settings.contentFolder = (folder / "content").string();
        server = std::make_unique<bbs::HttpServer>(settings);
        server->setLogSink([](const std::string&) {});
        std::string error;
        if (!server->start(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        // Players at many levels so the ranking has work to do; one session per connection.
        httplib::Client c("127.0.0.1", server->port());
        // Levels wrap after 41: player 40 gets level 41 and player 41 gets level 1 again, so each
        // level is shared by 12 or 13 of the 500 players.
        for (int i = 0; i < 500; ++i) {
            const auto reply
                = c.Post("/api/account/login", "uuid=bench-" + std::to_string(i), "application/x-www-form-urlencoded");
            rapidjson::Document document;
            document.Parse(reply->body.c_str());
            const std::string sid = document["sid"].GetString();
            c.Post("/api/account/update", "sid=" + sid + "&level=" + std::to_string(1 + i % 41),
                   "application/x-www-form-urlencoded");
            // Only the first 64 sessions are kept, in order, so a client thread can use its own
            // number as the index into sids.
            if (i < connections) {
                sids.push_back(sid);
            }
        }
    }
    ~Fixture()
    {
        // The server has to stop before its data folder is deleted. The error_code overload keeps
        // a failed removal from throwing out of the destructor.
        server->stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<bbs::HttpServer> server;
    std::vector<std::string> sids;
};

// Built on the first call and shared by both benchmarks. runLoad calls it before its loop, so
// start-up and the 500 logins stay out of the measured time.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Runs `connections` clients, each sending `requestsPerConnection` requests over one connection.
void runLoad(benchmark::State& state, bool status)
{
    auto& f = fixture();
    for (auto _ : state) {
        // The outer vector gets its full size up front and each thread appends only to its own
        // inner list, so no lock is needed. The failure count is shared by all threads and is
        // therefore atomic.
        std::vector<std::vector<double>> latencies(connections);
        std::atomic<int> failures { 0 };
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int i = 0; i < connections; ++i) {
            // The index is captured by value because the loop moves on while the thread runs. The
            // references stay valid because every thread is joined before these locals go out of
            // scope.
            clients.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", f.server->port());
                c.set_keep_alive(true);
                c.set_tcp_nodelay(true); // as the game's HTTP client does: no delayed body segment
                const std::string body = "sid=" + f.sids[static_cast<std::size_t>(i)];
                for (int n = 0; n < requestsPerConnection; ++n) {
                    const auto sent = std::chrono::steady_clock::now();
                    const auto reply = status
                        ? c.Post("/api/game/status?ranking_infov2=1", body, "application/x-www-form-urlencoded")
                        : c.Get("/terms_en.html");
                    // A failed request still adds a latency sample below and counts towards
                    // req_per_s, so read both beside the failures counter.
                    if (!reply || reply->status != 200) {
                        ++failures;
                    }
                    latencies[static_cast<std::size_t>(i)].push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
                }
            });
        }
        for (auto& client : clients) {
            client.join();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // UseManualTime reports this value: the wall time from before the first thread starts
        // until the last one is joined, connection set-up included.
        state.SetIterationTime(seconds);
        std::vector<double> all;
        for (const auto& list : latencies) {
            all.insert(all.end(), list.begin(), list.end());
        }
        std::sort(all.begin(), all.end());
        state.counters["req_per_s"] = static_cast<double>(all.size()) / seconds;
        // A round yields 64 * 150 = 9600 sorted samples, so p50 is index 4800 and p99 is index
        // 9504. Each round overwrites the counters, so the report shows those of the last one.
        state.counters["p50_ms"] = all[all.size() / 2];
        state.counters["p99_ms"] = all[all.size() * 99 / 100];
        state.counters["failures"] = failures.load();
    }
}

void BM_GameStatus64(benchmark::State& state)
{
    runLoad(state, true);
}
void BM_StaticPage64(benchmark::State& state)
{
    runLoad(state, false);
}

BENCHMARK(BM_GameStatus64)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticPage64)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
