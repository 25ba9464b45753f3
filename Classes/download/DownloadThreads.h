#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

// Counts the download threads that are running, so that a caller can wait until every download
// has ended (a runner before it exits, a test before it looks at the folders). Any thread, but
// `start` and the hold are the main thread's.
class DownloadThreads {
public:
    // Called before a download thread is started, and by the thread as its very last step.
    static void started();
    static void ended();

    // Runs `body` on a detached thread of its own, counted as running until `body` has returned
    // and been destroyed (what it holds is let go before the count drops). False (with a log line
    // naming `what`) when the thread cannot be made; `body` is then destroyed without running.
    [[nodiscard]] static bool start(std::function<void()> body, const char* what);

    // While held, a thread asked for is counted as running at once but made only at the next
    // release: download threads then never run at the same time as the main loop (a headless
    // driver's frames and inputs), so what a screen reads of the files they write never depends
    // on timing. Ending the hold releases what waits. A thread that cannot be made at release
    // is logged and its body destroyed.
    static void holdStarts(bool hold);
    // Makes the threads held so far. Returns how many were asked for.
    static std::size_t releaseHeld();

    static std::size_t running();
    // Waits until no download thread runs (releasing held ones first); false when `limit`
    // passed first.
    [[nodiscard]] static bool waitUntilIdle(std::chrono::milliseconds limit);
};
