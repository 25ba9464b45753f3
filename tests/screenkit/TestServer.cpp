/*
 * Runs the server as a child process on a scratch folder and talks to it over HTTP as a separate
 * client. The constructor writes the content and the seed file, then start() builds the command
 * line; restart() goes through start() again with the same folder, port and last set clock.
 * Replies come back as plain text, and the helpers pick single JSON members out of them.
 */
#include "TestServer.h"

#include "Scratch.h"

#include "../e2e/TestPacks.h"

#include <httplib.h>
#include <rapidjson/document.h>

#include <fstream>

namespace screenkit {

TestServer::TestServer(const Seed& seed)
    : TestServer(seed, Options {})
{
}

TestServer::TestServer(const Seed& seed, Options serverOptions)
    : root(makeScratchFolder("server"))
    , options(std::move(serverOptions))
{
    // Both must be on disk before start() names them to the child; the temporary stream closes at
    // the end of its statement. A failed start does not throw, so tests check running().
    writeTestContent(root / "content", options.chapters);
    std::ofstream(root / "seed.json") << seed.json();
    start();
}

TestServer::~TestServer()
{
    // The child must end before its folder goes. The error code keeps remove_all from throwing out
    // of the destructor.
    child.stop();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

bool TestServer::start()
{
    std::vector<std::string> arguments = { "--data",        (root / "data").string(),
                                           "--content",     (root / "content").string(),
                                           "--seed",        "demo",
                                           "--seed-file",   (root / "seed.json").string(),
                                           "--test-routes", "1",
                                           "--clock-start", std::to_string(clockStart),
                                           "--threads",     "4",
                                           "--keep-alive",  "0" };
    for (const auto& [flag, value] : options.flags) {
        arguments.push_back(flag);
        arguments.push_back(value);
    }
    startProblem.clear();
    // The port is 0 on the first start; afterwards it is the one the child reported, so URLs the
    // game already holds stay good after a restart.
    if (!child.start(BONBRIX_SERVER_BINARY, arguments, startProblem, 10000, port)) {
        startProblem = "bonbrix-server did not start: " + startProblem;
        return false;
    }
    port = child.getPort();
    return true;
}

void TestServer::stop()
{
    child.stop();
}

bool TestServer::restart()
{
    child.stop();
    // The data is what the game left; the clock starts where the test last put it.
    return start();
}

// The HTTP status is not looked at: an error reply's body is returned too, and empty means no
// reply or an empty one.
std::string TestServer::post(const std::string& path, const std::map<std::string, std::string>& form) const
{
    httplib::Client client("127.0.0.1", port);
    httplib::Params params(form.begin(), form.end());
    auto result = client.Post(path, params);
    return result ? result->body : std::string();
}

std::string TestServer::get(const std::string& path) const
{
    httplib::Client client("127.0.0.1", port);
    auto result = client.Get(path);
    return result ? result->body : std::string();
}

namespace {

// The text member `key` of a JSON object reply; empty when there is none.
std::string textMember(const std::string& body, const char* key)
{
    rapidjson::Document reply;
    reply.Parse(body.c_str(), body.size());
    // The order matters: HasMember may only be asked of an object. An empty body from a failed
    // post ends here as a parse error.
    if (reply.HasParseError() || !reply.IsObject() || !reply.HasMember(key) || !reply[key].IsString())
        return {};
    return reply[key].GetString();
}

} // namespace

std::string TestServer::sessionOf(const std::string& device) const
{
    return textMember(post("/api/account/login", { { "uuid", device } }), "sid");
}

std::string TestServer::statusOf(const std::string& device) const
{
    const std::string sid = sessionOf(device);
    return sid.empty() ? std::string() : post("/api/game/status?ranking_infov2=1", { { "sid", sid } });
}

std::string TestServer::socialToken(const std::string& socialUser) const
{
    return textMember(post("/social/login", { { "user_id", socialUser } }), "access_token");
}

std::int64_t TestServer::requestCount(const std::string& methodAndPath) const
{
    rapidjson::Document reply;
    const std::string body = get("/test/requests");
    reply.Parse(body.c_str(), body.size());
    if (reply.HasParseError() || !reply.IsObject() || !reply.HasMember("requests") || !reply["requests"].IsObject())
        return -1;
    const auto& counts = reply["requests"];
    auto found = counts.FindMember(methodAndPath.c_str());
    // A path not yet requested counts as 0, unlike the -1 for an unreadable reply.
    return found != counts.MemberEnd() && found->value.IsInt64() ? found->value.GetInt64() : 0;
}

bool TestServer::seed(const Seed& more)
{
    httplib::Client client("127.0.0.1", port);
    auto result = client.Post("/test/seed", more.json(), "application/json");
    if (result && result->status == 200 && result->body.find("\"status\":1") != std::string::npos)
        return true;
    startProblem = result ? result->body : "no answer from the server";
    return false;
}

bool TestServer::setClock(std::int64_t seconds)
{
    // Kept even when the post fails, so a stopped server starts at this time on the next restart.
    clockStart = seconds;
    return post("/test/clock", { { "now", std::to_string(seconds) } }).find("\"status\":1") != std::string::npos;
}

bool TestServer::advanceClock(std::int64_t seconds)
{
    // From the default start, advancing 86400 makes the next restart begin at 1800086400; time
    // that ran by itself in between is not added.
    clockStart += seconds;
    return post("/test/clock", { { "advance", std::to_string(seconds) } }).find("\"status\":1") != std::string::npos;
}

} // namespace screenkit
