#pragma once

#include <chrono>
#include <cstddef>

// Counts the download threads that are running, so that a caller can wait until every download
// has ended (a runner before it exits, a test before it looks at the folders). Any thread.
class DownloadThreads {
public:
    // Called before a download thread is started, and by the thread as its very last step.
    static void started();
    static void ended();

    static std::size_t running();
    // Waits until no download thread runs; false when `limit` passed first.
    [[nodiscard]] static bool waitUntilIdle(std::chrono::milliseconds limit);
};
