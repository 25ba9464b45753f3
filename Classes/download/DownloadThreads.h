#pragma once

#include <chrono>
#include <cstddef>
#include <pthread.h>

// Counts the download threads that are running, so that a caller can wait until every download
// has ended (a runner before it exits, a test before it looks at the folders). Any thread.
class DownloadThreads {
public:
    // Called before a download thread is started, and by the thread as its very last step.
    static void started();
    static void ended();

    // Starts a detached-to-be thread on `function` with `arguments`, counted as running. False (with
    // a log line naming `what`) when the thread cannot be made; the caller then still owns
    // `arguments`. On success `thread` holds the new thread's handle.
    [[nodiscard]] static bool start(void* (*function)(void*), void* arguments, const char* what, pthread_t& thread);

    static std::size_t running();
    // Waits until no download thread runs; false when `limit` passed first.
    [[nodiscard]] static bool waitUntilIdle(std::chrono::milliseconds limit);
};
