#pragma once

#include "Scratch.h"
#include "Seed.h"

#include "desktop/EmbeddedServer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace screenkit {

// bonbrix-server as a child process on a free loopback port, for one test fixture: its own
// folder (file database, so a restart keeps the data), test content of a few chapters, the
// demo friends, the test routes on (run-time seeding, a settable clock), and the test data it
// was started with. Stopped (SIGTERM, waited for) when destroyed.
class TestServer {
public:
    struct Options {
        int chapters = 3;
        // Extra server flags, e.g. { "--newest-version", "9.0.0" }.
        std::map<std::string, std::string> flags;
    };

    explicit TestServer(const Seed& seed = {});
    TestServer(const Seed& seed, Options options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool running() const { return child.running(); }
    // Why the last start failed.
    const std::string& problem() const { return startProblem; }

    // Stops the server: calls then fail as a refused transfer (-100 or -101 as the network says).
    void stop();
    // Starts it again on the same port and data (what the game saw stays).
    bool restart();

    // More test data while it runs ("/test/seed"); false (with the server's reason in problem())
    // when refused.
    bool seed(const Seed& seed);
    // The server's clock: set to `seconds` since the epoch, or moved on; it runs on from there.
    bool setClock(std::int64_t seconds);
    bool advanceClock(std::int64_t seconds);

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string apiBaseUrl() const { return origin() + "/api/"; }
    std::string contentBaseUrl() const { return origin() + "/content/"; }
    // A form POST to any path (simulators, the game API); the reply body, empty on failure.
    std::string post(const std::string& path, const std::map<std::string, std::string>& form) const;
    // A GET of any path (the store's purchases, a page); the reply body, empty on failure.
    std::string get(const std::string& path) const;
    // The test's own look at a player, as another client of the server. Each call logs in
    // afresh, and the server keeps only the newest few sessions of an account: a test that looks
    // often keeps one session (sessionOf) rather than push out the game's own.
    // A new session of `device` (a login with its uuid alone); empty when refused.
    std::string sessionOf(const std::string& device) const;
    // The status reply ("/api/game/status", with the ranking) to a new session of `device`, as the
    // server sent it; empty when the login or the status call fails.
    std::string statusOf(const std::string& device) const;
    // The social network's access token of `socialUser` (a simulated sign-in); empty when refused.
    std::string socialToken(const std::string& socialUser) const;

    // The requests the server has had for "METHOD /path" (e.g. "POST /api/account/charge") since
    // it last started; -1 when it does not answer.
    std::int64_t requestCount(const std::string& methodAndPath) const;

    const std::filesystem::path& folder() const { return root; }

private:
    bool start();

    std::filesystem::path root;
    Options options;
    int port = 0;
    std::int64_t clockStart = kStartTime;
    std::string startProblem;
    desktop::EmbeddedServer child;
};

} // namespace screenkit
