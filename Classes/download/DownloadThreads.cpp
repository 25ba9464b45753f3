#include "download/DownloadThreads.h"

#include <condition_variable>
#include <mutex>

namespace {

struct Counter {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
};

Counter& counter()
{
    static Counter instance;
    return instance;
}

} // namespace

void DownloadThreads::started()
{
    std::lock_guard lock(counter().mutex);
    ++counter().running;
}

void DownloadThreads::ended()
{
    Counter& shared = counter();
    std::lock_guard lock(shared.mutex);
    if (shared.running > 0 && --shared.running == 0)
        shared.idle.notify_all();
}

std::size_t DownloadThreads::running()
{
    std::lock_guard lock(counter().mutex);
    return counter().running;
}

bool DownloadThreads::waitUntilIdle(std::chrono::milliseconds limit)
{
    Counter& shared = counter();
    std::unique_lock lock(shared.mutex);
    return shared.idle.wait_for(lock, limit, [&] { return shared.running == 0; });
}
