#pragma once

// Several bonbrix-server processes behind nginx, started and stopped with scripts/cluster, and the
// HTTP side of the tests: the game's own form bodies (FormBody, as the client builds them), one
// blocking client per thread, and many calls at once through one libcurl multi handle, each on a
// connection of its own.

#include "api/APIBase.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cluster_test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& file, const std::string& data)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << data;
}

inline rapidjson::Document parse(const std::string& body)
{
    rapidjson::Document document;
    document.Parse(body.c_str(), body.size());
    return document;
}

// The reply's "status", or `missing` when the body is not an envelope.
inline int statusOf(const std::string& body, int missing = 12345)
{
    const auto document = parse(body);
    if (!document.IsObject() || !document.HasMember("status") || !document["status"].IsInt())
        return missing;
    return document["status"].GetInt();
}

// A member of the reply as text ("" when absent): numbers are written out.
inline std::string memberOf(const std::string& body, const char* name)
{
    const auto document = parse(body);
    if (!document.IsObject() || !document.HasMember(name))
        return {};
    const auto& value = document[name];
    if (value.IsString())
        return value.GetString();
    if (value.IsInt64())
        return std::to_string(value.GetInt64());
    return {};
}

struct HttpResult {
    CURLcode transfer = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers; // the header lines as they came
    bool answered() const { return transfer == CURLE_OK && status > 0; }
    // A header's value ("" when absent); the name in lower case.
    std::string header(const std::string& name) const
    {
        std::istringstream lines(headers);
        for (std::string line; std::getline(lines, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string key = line.substr(0, colon);
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (key != name)
                continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.erase(value.begin());
            while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
                value.pop_back();
            return value;
        }
        return {};
    }
};

// A form POST, or a GET (with a byte range when `range` is given, as "A-B").
struct HttpCall {
    std::string path; // below the base address, without the leading "/"
    std::string body;
    bool post = true;
    std::string range;
};
inline HttpCall postCall(std::string path, std::string body)
{
    return HttpCall { std::move(path), std::move(body), true, "" };
}
inline HttpCall getCall(std::string path, std::string range = "")
{
    return HttpCall { std::move(path), "", false, std::move(range) };
}

namespace detail {
inline std::size_t collect(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

inline void prepare(CURL* easy, const std::string& url, const HttpCall& call, HttpResult& result, curl_slist* headers)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &result.headers);
    curl_easy_setopt(easy, CURLOPT_RANGE, call.range.empty() ? nullptr : call.range.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &result.body);
    if (call.post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, call.body.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
}

// A transfer that never got its request out whole (no connection, or the connection reset while
// writing) reached no server: sending it again cannot do anything twice.
inline bool neverSent(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_SEND_ERROR;
}
} // namespace detail

// Every call at once (at most `inFlight` at a time, which keeps within the process's open-file limit),
// each on a connection of its own; the results in the order of the calls.
inline std::vector<HttpResult> sendAll(const std::string& base, const std::vector<HttpCall>& calls,
                                       std::size_t inFlight = 250)
{
    std::vector<HttpResult> results(calls.size());
    std::vector<CURL*> handles(calls.size(), nullptr);
    std::vector<int> attempts(calls.size(), 0);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    CURLM* multi = curl_multi_init();
    auto add = [&](std::size_t i) {
        CURL* easy = curl_easy_init();
        results[i] = HttpResult {};
        detail::prepare(easy, base + calls[i].path, calls[i], results[i], headers);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(i));
        handles[i] = easy;
        ++attempts[i];
        curl_multi_add_handle(multi, easy);
    };
    std::size_t next = 0;
    for (; next < calls.size() && next < inFlight; ++next)
        add(next);
    int running = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            void* index = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &index);
            const auto i = reinterpret_cast<std::size_t>(index);
            results[i].transfer = message->data.result;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &results[i].status);
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            handles[i] = nullptr;
            if (detail::neverSent(results[i].transfer) && attempts[i] < 5) {
                add(i);
                running = 1;
            } else if (next < calls.size()) {
                add(next++);
                running = 1;
            }
        }
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    for (CURL* easy : handles) {
        if (easy) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
    }
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    return results;
}

// One blocking client that keeps its connection between calls, for one thread.
class Client {
public:
    explicit Client(std::string base)
        : base(std::move(base))
        , easy(curl_easy_init())
        , headers(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"))
    {
    }
    ~Client()
    {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    HttpResult call(const HttpCall& call)
    {
        HttpResult result;
        for (int attempt = 0; attempt < 5; ++attempt) {
            result = HttpResult {};
            detail::prepare(easy, base + call.path, call, result, headers);
            result.transfer = curl_easy_perform(easy);
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
            if (!detail::neverSent(result.transfer))
                break;
        }
        return result;
    }
    HttpResult post(const std::string& path, const std::string& body) { return call(postCall(path, body)); }
    HttpResult get(const std::string& path, const std::string& range = "") { return call(getCall(path, range)); }

private:
    std::string base;
    CURL* easy;
    curl_slist* headers;
};

// The clock every process starts from (with the test routes on): mid-morning UTC, far from the
// change of day, so that all processes agree on the day of the daily bonus.
inline constexpr std::int64_t kClockStart = 1800000000;

// A small content folder: packs.json with three chapters, their packs, a picture, a folder, a hidden
// file and links (one to a file inside, one out of the folder).
inline void makeContent(const fs::path& folder, const fs::path& outside)
{
    std::string list = "{\"chapters\": [";
    for (int i = 1; i <= 3; ++i) {
        list += (i > 1 ? "," : "") + std::string("\"packs/q") + std::to_string(i) + ".zip\"";
        std::string pack(4096 * i + 17, '\0');
        for (std::size_t b = 0; b < pack.size(); ++b)
            pack[b] = static_cast<char>((b * 31 + static_cast<std::size_t>(i)) & 0xff);
        writeFile(folder / "packs" / ("q" + std::to_string(i) + ".zip"), pack);
    }
    writeFile(folder / "packs.json", list + "]}");
    writeFile(folder / "fb_img" / "pic.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'p'));
    writeFile(folder / ".hidden" / "secret.txt", "hidden");
    writeFile(folder / "packs" / ".secret", "hidden too");
    writeFile(outside / "outside.txt", "outside the content folder");
    fs::create_symlink(outside / "outside.txt", folder / "out-link.txt");
    fs::create_symlink(folder / "packs" / "q1.zip", folder / "in-link.zip");
}

// scripts/cluster start in a temporary folder, stopped (and the folder removed) at the end. A
// cluster that does not start is a failure, never a skipped test.
class Cluster {
public:
    enum class Store { Postgresql, Sqlite };

    Cluster(int servers, Store store)
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        char pattern[] = "/tmp/bbcluster-XXXXXX";
        if (!mkdtemp(pattern)) {
            ADD_FAILURE() << "no temporary folder";
            curl_global_cleanup();
            return;
        }
        root = pattern;
        // Run as root, PostgreSQL runs as another user, who must be let through this folder.
        ::chmod(root.c_str(), 0755);
        makeContent(contentFolder(), root / "outside");
        const std::string command = script("cluster") + " start " + (root / "run").string() + " --servers "
            + std::to_string(servers) + " --store " + (store == Store::Postgresql ? "postgresql" : "sqlite")
            + " --server " BONBRIX_SERVER_BINARY " --content " + (root / "content").string()
            + " -- --threads 4 --test-routes 1 --clock-start " + std::to_string(kClockStart) + " 2>"
            + (root / "start.log").string();
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe) {
            char buffer[256];
            while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
                base.append(buffer, got);
            const int status = pclose(pipe);
            if (status != 0)
                base.clear();
        }
        while (!base.empty() && (base.back() == '\n' || base.back() == '\r'))
            base.pop_back();
        if (base.rfind("http://127.0.0.1:", 0) != 0 || base.back() != '/') {
            ADD_FAILURE() << "the cluster did not start (PostgreSQL, the servers or nginx): "
                          << readFile(root / "start.log") << base;
            base.clear();
        }
    }
    ~Cluster()
    {
        if (root.empty())
            return;
        const std::string command = script("cluster") + " stop " + (root / "run").string() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "scripts/cluster stop failed";
        // A sanitizer build's servers report what they found in their logs, which no test reads else.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(root / "run", ignored)) {
            const std::string log = readFile(entry.path() / "log");
            for (const char* sign : { "Sanitizer", "runtime error:" }) {
                if (const auto at = log.find(sign); at != std::string::npos)
                    ADD_FAILURE() << entry.path().filename().string() << ": "
                                  << log.substr(at > 200 ? at - 200 : 0, 2000);
            }
        }
        fs::remove_all(root, ignored);
        curl_global_cleanup();
    }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    bool running() const { return !base.empty(); }
    // The front's address, ending in "/".
    const std::string& front() const { return base; }
    fs::path contentFolder() const { return root / "content"; }
    fs::path folder() const { return root / "run"; }

    // Server k (1 to N): its process and its own address (bypassing the front).
    pid_t serverPid(int k) const { return static_cast<pid_t>(std::atol(readFile(serverFolder(k) / "pid").c_str())); }
    std::string serverBase(int k) const
    {
        return "http://127.0.0.1:" + std::to_string(std::atoi(readFile(serverFolder(k) / "port").c_str())) + "/";
    }
    bool serverAlive(int k) const
    {
        // A zombie (killed, not yet reaped by init) has no command line.
        return ::kill(serverPid(k), 0) == 0 && !readFile("/proc/" + std::to_string(serverPid(k)) + "/cmdline").empty();
    }

    // scripts/pg-temp stop or start on the cluster's PostgreSQL; true when it succeeded.
    bool database(const std::string& command) const
    {
        const std::string line = script("pg-temp") + " " + command + " " + (root / "run" / "postgresql").string()
            + " >/dev/null 2>>" + (root / "pg-temp.log").string();
        return std::system(line.c_str()) == 0;
    }

    // How often each server has answered "METHOD /path" (its /test/requests count).
    std::vector<int> requestsPerServer(int servers, const std::string& key) const
    {
        std::vector<int> counts;
        for (int k = 1; k <= servers; ++k) {
            Client direct(serverBase(k));
            const auto reply = direct.get("test/requests");
            const auto document = parse(reply.body);
            int count = 0;
            if (document.IsObject() && document.HasMember("requests") && document["requests"].HasMember(key.c_str()))
                count = document["requests"][key.c_str()].GetInt();
            counts.push_back(count);
        }
        return counts;
    }

private:
    static std::string script(const char* name) { return std::string(BONBRIX_SOURCE_DIR) + "/scripts/" + name; }
    fs::path serverFolder(int k) const { return root / "run" / ("server-" + std::to_string(k)); }

    fs::path root;
    std::string base;
};

// What the game sends, built the way the game builds it.
inline std::string loginBody(const std::string& uuid)
{
    return FormBody().add("uuid", uuid).text();
}
inline std::string chargeBody(const std::string& sid, const std::string& receipt, const std::string& signature)
{
    // RetryPurchaseUtils: type "android", network "0"; ChargeAPI::start adds the fields in this order.
    return FormBody()
        .add("sid", sid)
        .add("type", "android")
        .add("receipt", receipt)
        .addRaw("network", "0")
        .addIfNotEmpty("signature", signature)
        .text();
}
inline std::string useItemBody(const std::string& sid, const std::string& item)
{
    return FormBody().add("sid", sid).add("prop_id", item).text();
}
inline std::string statusBody(const std::string& sid)
{
    return FormBody().add("sid", sid).text();
}

struct Session {
    std::string sid;
    std::string feedbackId;
};

inline Session login(Client& client, const std::string& uuid)
{
    const auto reply = client.post("api/account/login", loginBody(uuid));
    EXPECT_EQ(statusOf(reply.body), 1) << reply.body;
    return { memberOf(reply.body, "sid"), memberOf(reply.body, "feedback_id") };
}

// The player's coins as "game/status" reports them (-1 when it does not answer).
inline long long coinsOf(Client& client, const std::string& sid)
{
    const auto reply = client.post("api/game/status?ranking_infov2=1", statusBody(sid));
    const auto document = parse(reply.body);
    if (!document.IsObject() || !document.HasMember("info") || !document["info"].HasMember("coins"))
        return -1;
    return std::atoll(document["info"]["coins"].GetString());
}

struct Purchase {
    std::string receipt;
    std::string signature;
};

// A purchase from the store simulator (empty when it failed; `reply` then says how).
inline Purchase buy(Client& client, HttpResult* reply = nullptr)
{
    HttpResult result = client.post("store/purchase", FormBody().add("product_id", "bonbrix_gold_pack_100").text());
    Purchase purchase;
    if (result.answered() && result.status == 200 && statusOf(result.body) == 1)
        purchase = { memberOf(result.body, "purchase_data"), memberOf(result.body, "signature") };
    if (reply)
        *reply = std::move(result);
    return purchase;
}

// "account/charge" answered as done: credited now (1) or before (-2), with the balance.
inline bool acknowledged(const HttpResult& reply)
{
    const int status = statusOf(reply.body);
    return reply.answered() && reply.status == 200 && (status == 1 || status == -2)
        && !memberOf(reply.body, "coins").empty();
}

} // namespace cluster_test
