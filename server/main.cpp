// bonbrix-server: the reference game server and content server on one HTTP listener.

#include "bbs/HttpServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <vector>

// Returns 0 after the help text or a requested stop, 1 when the server cannot start and 2 when the
// settings are refused. Settings are parsed and checked before signals are touched or the server
// is built.
int main(int argc, char** argv)
{
    bbs::Settings settings;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::puts(
                "usage: bonbrix-server [--port N] [--host ADDR] [--data DIR] [--db FILE|:memory:] "
                "[--database postgresql://...]\n       [--db-pool N] [--content DIR] [--api-prefix P] [--session-lifetime S] [--newest-version V] "
                "[--bonus N] [--start-coins N]\n       [--products LIST] [--store-key KEY] [--threads N] "
                "[--keep-alive S] [--request-timeout S]\n       [--max-connections N] [--open-simulators 0|1] "
                "[--demo 0|1] [--seed demo] [--seed-file FILE]\n       [--test-routes 0|1] [--clock-start SECONDS] "
                "[--public-url URL]\nSee server/README.md.");
            return 0;
        }
    }
    // The environment is passed in as a lookup function, next to the command line arguments; a
    // non-empty result is the message to print.
    const std::string problem
        = bbs::parseSettings(settings, arguments, [](const char* name) { return std::getenv(name); });
    if (!problem.empty()) {
        std::fprintf(stderr, "bonbrix-server: %s\n", problem.c_str());
        return 2;
    }

    if (const std::string refusal = bbs::refusalToStart(settings); !refusal.empty()) {
        std::fprintf(stderr, "bonbrix-server: %s\n", refusal.c_str());
        return 2;
    }
    if (settings.storeKey == bbs::Settings::demoStoreKey) {
        std::fprintf(stderr, "demo: store receipts are signed with the built-in demo key; anyone can forge one\n");
    }

    // SIGINT and SIGTERM are taken by sigwait below, on this thread only; every thread started
    // later inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed would otherwise end the process; ignored, the
    // write just fails with an error.
    std::signal(SIGPIPE, SIG_IGN);

    // With the test routes on, the clock can be set from outside ("/test/clock").
    bbs::AdjustableClock adjustable;
    // The adjustable clock is declared before the server, so it is destroyed after it.
    bbs::HttpServer server(
        settings, settings.testRoutes ? static_cast<const bbs::Clock&>(adjustable) : bbs::HttpServer::systemClock());
    if (settings.testRoutes) {
        server.setTestClock(&adjustable);
        // Zero or less leaves the offset at 0, so the clock reads system time until a test moves
        // it.
        if (settings.clockStart > 0)
            adjustable.set(settings.clockStart);
    }
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "bonbrix-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s\n", server.baseUrl().c_str());
    // Output to a pipe or file is buffered, so without the flush a waiting parent process might
    // not see the address.
    std::fflush(stdout);

    int received = 0;
    // The main thread sleeps here until a stop signal is pending. Shutdown then runs as ordinary
    // code, free of the limits on what a signal handler may call.
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "stopping on signal %d\n", received);
    server.stop();
    return 0;
}
