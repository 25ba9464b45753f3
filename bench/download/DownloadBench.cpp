// The downloaders against the command-line tools, on the same loopback server and files:
//   - 20 question packs of 200 KB: the pack downloader (transfer, rename and unpack), the bare
//     transfer loop (the picture downloader), and "curl --parallel" fetching the same 20 files;
//   - unpacking one pack of 20 chapter files: uncompress against "unzip -o".
// The Ratio_ rows time both sides back to back in alternating batches (best batch of each) and
// report ours / tool: below 1 is faster than the tool, the target is 1.2 or less.
#include "download/DownloadThreads.h"
#include "download/MultiTransfer.h"
#include "download/ZuImageDownloader.h"
#include "download/ZuQuestionFileDownloader.h"
#include "model/Question.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPacks = 20;
constexpr std::size_t kPackBytes = 200 * 1024;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Serves every file of a folder under its name, from memory.
class LoopbackServer {
public:
    explicit LoopbackServer(const fs::path& folder)
    {
        for (const auto& item : fs::directory_iterator(folder))
            files[item.path().filename().string()] = readFile(item.path());
        server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        server.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            auto found = files.find(request.matches[1]);
            if (found == files.end()) {
                response.status = 404;
                return;
            }
            response.set_content(found->second, "application/zip");
        });
        port = server.bind_to_any_port("127.0.0.1");
        widenBacklog();
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop() made before the accept loop runs would be lost and the join would hang.
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer()
    {
        server.stop();
        thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

private:
    // The library listens with a backlog of 5; twenty connections at once would see dropped
    // attempts that clients retry only after a second. Listening again widens the queue.
    void widenBacklog() const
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

    httplib::Server server;
    std::map<std::string, std::string> files;
    int port = 0;
    std::thread thread;
};

// The packs (made by the zip tool from incompressible chapter-sized files, as encrypted chapter
// files are), the server, and the folders both sides write into.
struct Fixture {
    Fixture()
    {
        root = fs::temp_directory_path() / ("bonbrix-download-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const char* sub : { "source", "packs", "ours", "tool", "questions", "unzipped" })
            fs::create_directories(root / sub);
        std::mt19937 random(7);
        std::string sources;
        for (int k = 1; k <= kPacks; ++k) {
            std::string name = "q" + std::to_string(k);
            std::string bytes(kPackBytes - 200, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            std::ofstream(root / "source" / name, std::ios::binary) << bytes;
            // The same bytes as a picture, for the picture downloader, which keeps only PNG or JPEG.
            std::ofstream(root / "packs" / ("p" + std::to_string(k) + ".png"), std::ios::binary) << "\x89PNG\r\n\x1a\n"
                                                                                                 << bytes;
            run("cd '" + (root / "source").string() + "' && zip -q '" + (root / "packs" / (name + ".zip")).string()
                + "' " + name);
            sources += " " + name;
        }
        bigPack = (root / "all.zip").string();
        run("cd '" + (root / "source").string() + "' && zip -q '" + bigPack + "'" + sources);
        server = std::make_unique<LoopbackServer>(root / "packs");
        for (int k = 1; k <= kPacks; ++k) {
            urls.push_back(server->base() + "q" + std::to_string(k) + ".zip");
            pictureUrls.push_back(server->base() + "p" + std::to_string(k) + ".png");
        }
        Question::shareInstance()->setQuestionDir((root / "questions").string() + "/");
        stage::setLogSink([](const std::string&) {});
    }
    ~Fixture() { fs::remove_all(root); }

    void empty(const std::string& sub)
    {
        fs::remove_all(root / sub);
        fs::create_directories(root / sub);
    }
    std::string folder(const std::string& sub) const { return (root / sub).string() + "/"; }

    bool ourPacks()
    {
        empty("ours");
        empty("questions");
        ZuQuestionFileDownloader::sendHttpsRequest(urls, folder("ours"), "BENCH_PACKS");
        stage::MainThreadQueue::shared().clear();
        return fs::exists(root / "ours" / "q20.zip") && fs::exists(root / "questions" / "q20");
    }
    bool ourTransfers()
    {
        empty("ours");
        ZuImageDownloader::sendHttpsRequest(pictureUrls, folder("ours"), "BENCH_PICTURES");
        stage::MainThreadQueue::shared().clear();
        return std::distance(fs::directory_iterator(root / "ours"), fs::directory_iterator()) == kPacks;
    }
    bool curlParallel()
    {
        empty("tool");
        std::string command = "curl -s -f --no-progress-meter --parallel --parallel-max " + std::to_string(kPacks)
            + " --output-dir '" + folder("tool") + "'";
        for (int k = 1; k <= kPacks; ++k)
            command += " -o q" + std::to_string(k) + ".zip " + urls[static_cast<std::size_t>(k - 1)];
        return run(command + " >/dev/null 2>&1") && fs::exists(root / "tool" / "q20.zip");
    }
    bool ourUnpack()
    {
        ZuQuestionFileDownloader::uncompress(bigPack);
        return fs::file_size(root / "questions" / "q20") == kPackBytes - 200;
    }
    bool unzipTool() { return run("unzip -o -q '" + bigPack + "' -d '" + folder("unzipped") + "'"); }

    fs::path root;
    std::string bigPack;
    std::unique_ptr<LoopbackServer> server;
    std::vector<std::string> urls;
    std::vector<std::string> pictureUrls;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

template <typename Call>
void timeEach(benchmark::State& state, Call call)
{
    for (auto _ : state) {
        if (!call()) {
            state.SkipWithError("the run did not produce its files");
            return;
        }
    }
}

void BM_DownloadPacks(benchmark::State& state)
{
    timeEach(state, [] { return fixture().ourPacks(); });
}
void BM_DownloadTransfersOnly(benchmark::State& state)
{
    timeEach(state, [] { return fixture().ourTransfers(); });
}
void BM_CurlParallel(benchmark::State& state)
{
    timeEach(state, [] { return fixture().curlParallel(); });
}
void BM_Uncompress(benchmark::State& state)
{
    timeEach(state, [] { return fixture().ourUnpack(); });
}
void BM_UnzipTool(benchmark::State& state)
{
    timeEach(state, [] { return fixture().unzipTool(); });
}

// Alternating batches, so that a change of machine load weighs on both sides alike.
template <typename Ours, typename Tool>
double bestRatio(Ours ours, Tool tool, int rounds)
{
    auto batch = [&](auto&& call) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            benchmark::DoNotOptimize(call());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double bestOurs = 1e9;
    double bestTool = 1e9;
    for (int k = 0; k < 5; ++k) {
        bestOurs = std::min(bestOurs, batch(ours));
        bestTool = std::min(bestTool, batch(tool));
    }
    return bestOurs / bestTool;
}

void BM_Ratio_DownloadPacks(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        state.counters["packs_vs_curl_parallel"]
            = bestRatio([&] { return f.ourPacks(); }, [&] { return f.curlParallel(); }, 10);
}

void BM_Ratio_DownloadTransfers(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        state.counters["transfers_vs_curl_parallel"]
            = bestRatio([&] { return f.ourTransfers(); }, [&] { return f.curlParallel(); }, 10);
}

void BM_Ratio_Unpack(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        state.counters["uncompress_vs_unzip"]
            = bestRatio([&] { return f.ourUnpack(); }, [&] { return f.unzipTool(); }, 20);
}

} // namespace

BENCHMARK(BM_DownloadPacks)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_DownloadTransfersOnly)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlParallel)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Ratio_DownloadPacks)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Ratio_DownloadTransfers)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Ratio_Unpack)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_MAIN();
