/*
 * Measures four costs: flushing a settings store, parsing and walking a chapter document, and one
 * small HTTP exchange made first through the stage client and then through bare curl. Each
 * benchmark prepares its data before its timed loop, so only the repeated operation is measured.
 * The two HTTP benchmarks share one server on a background thread, started by whichever asks for
 * its address first and kept until the process exits. The stage client's reply is handled inside
 * the director's main loop, so that benchmark has to keep running frames until it arrives, while
 * curl simply blocks.
 */
#include "stage/Director.h"
#include "stage/HttpClient.h"
#include "stage/JsonTree.h"
#include "stage/JsonValue.h"
#include "stage/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A profile-like document of about 4 KB, stored as one text value plus a few small keys.
std::string profileText()
{
    stage::JsonValue profile = stage::JsonValue::makeObject();
    // The length is taken from the styled text, whitespace included, and the loop stops at the
    // first field that brings it to 4000 or more.
    for (int i = 0; profile.toStyledString().size() < 4000; ++i)
        profile.set("field" + std::to_string(i), "value of field number " + std::to_string(i));
    return profile.toStyledString();
}

void BM_SettingsFlush4KB(benchmark::State& state)
{
    // mkdtemp replaces the X's inside this string, so afterwards it holds the real folder name
    // used for the file and the final removal.
    std::string folder = (fs::temp_directory_path() / "settings-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    stage::SettingsStore store;
    (void)store.open(folder + "/settings.json");
    store.setStringForKey("jsonPlayerData", profileText());
    store.setStringForKey("question", "12,3,27,1,5,8");
    store.setIntegerForKey("have_purchase", 0);
    int counter = 0;
    for (auto _ : state) {
        // A new number on every pass means the store never holds exactly what the previous flush
        // saw.
        store.setIntegerForKey("counter", ++counter);
        if (!store.flush())
            state.SkipWithError("flush failed");
    }
    fs::remove_all(folder);
}
// Wall time is used because waiting for the disk would not show up as CPU time. Only the
// aggregates of the five repetitions are printed.
BENCHMARK(BM_SettingsFlush4KB)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A chapter file's plain text: 40 question objects, the filler pool and the chapter list.
std::string chapterText()
{
    stage::JsonValue chapter = stage::JsonValue::makeObject();
    // set returns a reference to the stored array, so the questions are appended in place. The
    // reference is last used before the next set on chapter.
    stage::JsonValue& questions = chapter.set("questions", stage::JsonValue::makeArray());
    for (int i = 0; i < 40; ++i) {
        stage::JsonValue question = stage::JsonValue::makeObject();
        // BM_ParseChapter40 reads members by position (0, 1 and 3), so adding or reordering these
        // calls can change what it measures.
        question.set("pic", std::to_string(10000 + i));
        question.set("answer", "CHOCOLATE_CAKE=NUMBER_" + std::to_string(i));
        question.set("hint", "a description of the picture that the board does not read, " + std::to_string(i));
        question.set("category", "甜點 dessert category");
        questions.append(std::move(question));
    }
    chapter.set("randomEnglish", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ");
    stage::JsonValue& chapters = chapter.set("chapters", stage::JsonValue::makeArray());
    for (int i = 0; i < 2; ++i) {
        stage::JsonValue entry = stage::JsonValue::makeArray();
        for (const char* text : { "第二章 chapter name", "description", "box_picture.png", "chapter_picture.png" })
            entry.append(text);
        chapters.append(std::move(entry));
    }
    return chapter.toStyledString();
}

void BM_ParseChapter40(benchmark::State& state)
{
    const std::string text = chapterText();
    // One tree is reused for every pass, so the items are fetched again from the root after each
    // parse.
    stage::JsonTree tree;
    std::size_t checksum = 0;
    for (auto _ : state) {
        if (!tree.parse(text)) {
            state.SkipWithError("parse failed");
            break;
        }
        // Walk it as the board does: every question's members by position.
        const stage::JsonItem questions = tree.root().get("questions");
        for (std::size_t i = 0; i < questions.size(); ++i) {
            const stage::JsonItem question = questions.at(i);
            // A member without a string adds 0. The lengths are summed and handed to DoNotOptimize
            // so that the compiler cannot drop the reads.
            checksum += question.memberValue(0).getString().value_or("").size();
            checksum += question.memberValue(1).getString().value_or("").size();
            checksum += question.memberValue(3).getString().value_or("").size();
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseChapter40)->Unit(benchmark::kMicrosecond);

// One loopback server for both round-trip benchmarks, so that they are compared on equal terms.
class LoopbackServer {
public:
    // The order matters: the route is registered and the port bound before the thread starts, so
    // url() already has its port. The constructor then waits for the server to run, which keeps
    // start-up out of the first request.
    LoopbackServer()
    {
        server.Get("/status", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"status":1,"error_msg":""})", "application/json");
        });
        server.set_tcp_nodelay(true);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    // stop makes listen_after_bind return, without which join would wait forever. Destroying a
    // thread that was not joined would end the process.
    ~LoopbackServer()
    {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/status"; }

private:
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

LoopbackServer& loopback()
{
    static LoopbackServer server;
    return server;
}

class ReplyCounter : public stage::Ref {
public:
    // Runs inside mainLoop on the benchmark's own thread, so plain integers are enough. Failures
    // count as replies too, which lets the waiting loop end either way.
    void onReply(stage::HttpClient*, stage::HttpResponse* response)
    {
        ++replies;
        failed += !response->isSucceed();
    }
    int replies = 0;
    int failed = 0;
};

// From send on the main thread to the handler running in a main-loop frame.
void BM_HttpClientRoundTrip(benchmark::State& state)
{
    const std::string url = loopback().url();
    stage::HttpClient client;
    auto counter = stage::RefPtr<ReplyCounter>::adopt(new ReplyCounter());
    for (auto _ : state) {
        auto* request = new stage::HttpRequest();
        request->setUrl(url);
        request->setResponseCallback(counter.get(), &ReplyCounter::onReply);
        // The count is noted before sending, and frames then run until it changes, so there is one
        // request in flight at a time. A time step of 0 adds no simulated time.
        const int before = counter->replies;
        client.send(request);
        // Gives up the reference that came with new, which must not happen before the client has
        // been handed the request.
        request->release();
        while (counter->replies == before)
            stage::Director::getInstance().mainLoop(0);
    }
    if (counter->failed)
        state.SkipWithError("a request failed");
}
BENCHMARK(BM_HttpClientRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// curl treats any return value other than the full chunk size as a write error and aborts the
// transfer. The received bytes are replaced by as many x characters: a 27-byte chunk leaves 27 of
// them.
size_t discardBody(char*, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->assign(size * count, 'x');
    return size * count;
}

// The same request as one bare curl easy transfer on the calling thread (connection reused).
void BM_CurlEasyRoundTrip(benchmark::State& state)
{
    const std::string url = loopback().url();
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for timeouts, since the server's threads live in the same
    // process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        if (curl_easy_perform(easy) != CURLE_OK) {
            state.SkipWithError("transfer failed");
            // Leaving the loop, rather than returning, still reaches the cleanup of the handle.
            break;
        }
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_CurlEasyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
