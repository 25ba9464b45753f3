#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef BONBRIX_DEFAULT_CONTENT
#define BONBRIX_DEFAULT_CONTENT "content"
#endif

namespace bbs {

struct Product {
    std::string id;
    int coins = 0;
    int cents = 0;
    std::string title;
};

// Everything the server can be told from outside. Defaults make a working demo on loopback.
struct Settings {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string dataFolder = "bonbrix-data";
    std::string databasePath; // empty: dataFolder + "/bonbrix.sqlite"
    // A PostgreSQL database ("postgresql://USER:PASSWORD@HOST:PORT/NAME") instead of the SQLite file;
    // it holds a password, so it is never logged or shown.
    std::string databaseUrl;
    // PostgreSQL connections at most (0: one per serving thread, which each use one at a time).
    int databasePool = 0;
    // The sample content built in the source tree unless told otherwise.
    std::string contentFolder = BONBRIX_DEFAULT_CONTENT;
    std::string apiPrefix = "api";
    std::int64_t sessionLifetime = 86400;
    std::string newestVersion = "1.2.5";
    int bonusCoins = 30;
    int startCoins = 200;
    std::vector<Product> products;
    // Signs the store simulator's purchases; a setting so deployments replace the demo value.
    static constexpr const char* demoStoreKey = "bonbrix-demo-store-key";
    std::string storeKey = demoStoreKey;
    // Set for a demo (the runner's embedded server, tests): lets the program run on the built-in
    // store key, with which anyone can sign a receipt.
    bool demo = false;
    // Threads that serve connections, each with its own event loop; a connection never holds one.
    int threads = defaultThreads();
    // How long an idle keep-alive connection may wait for its next request (0: about 10 ms).
    int keepAliveSeconds = 2;
    // How long a request's header, and then its body, may take to arrive once it has begun.
    int requestTimeoutSeconds = 10;
    // Open connections at most; beyond it the one idle longest is closed to make room.
    int maxConnections = 4096;
    std::string seed; // "demo" or empty
    // The store and social simulators mint receipts and sign-in tokens for anyone who asks, so by
    // default only peers on this machine may use them.
    bool openSimulators = false;
    // A JSON file of test data (players, friends, requests) put into the database before serving.
    std::string seedFile;
    // The routes under "/test/" that seed data and set the clock at run time; for test runs only,
    // answered only to peers on this machine.
    bool testRoutes = false;
    // With the test routes on: the clock reads this many seconds since the epoch at start (0: the
    // system time) and runs on from there.
    std::int64_t clockStart = 0;
    // The address players reach the server at ("http://HOST[:PORT]", no trailing "/"), written into
    // the picture addresses and share links the server hands out. Empty: the listener's own address.
    // Behind a front (several processes, one load balancer) it is the front's address.
    std::string publicUrl;

    Settings();
    static int defaultThreads();
    const Product* findProduct(const std::string& id) const;
};

// Parses "id:coins:cents:title" entries joined by ","; nullopt when one is malformed.
[[nodiscard]] std::optional<std::vector<Product>> parseProducts(const std::string& text);

// Fills settings from the environment (looked up through `getenv`) and then the arguments, which win.
// Returns an error text for an unknown flag or a bad value, empty on success.
// Why the program must not serve with these settings (empty: it may): the built-in store key
// without `demo`.
[[nodiscard]] std::string refusalToStart(const Settings& settings);

[[nodiscard]] std::string parseSettings(Settings& settings, const std::vector<std::string>& arguments,
                                        const std::function<const char*(const char*)>& getenv);

} // namespace bbs
