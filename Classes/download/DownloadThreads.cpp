#include "download/DownloadThreads.h"

#include "stage/Log.h"

#include <condition_variable>
#include <cstring>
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

bool DownloadThreads::start(void* (*function)(void*), void* arguments, const char* what, pthread_t& thread)
{
    started();
    int failed = pthread_create(&thread, nullptr, function, arguments);
    if (failed != 0) {
        stage::log("can not start the %s download thread: %s", what, std::strerror(failed));
        ended();
        return false;
    }
    return true;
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
