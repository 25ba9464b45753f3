/*
 * Starts detached threads and keeps a count of them under one mutex, so that a caller can wait for
 * the count to reach zero. A start counts from the moment it is asked for, even while it is held
 * back in a list. Whether the thread runs to its end or cannot be made, the count drops once,
 * after the body is destroyed.
 */
#include "download/DownloadThreads.h"

#include "stage/Log.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct HeldStart {
    std::function<void()> body;
    // Only the pointer is kept, so the text must outlive the hold; a string literal does.
    const char* what;
};

struct Counter {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
    bool holding = false;
    std::vector<HeldStart> held;
};

Counter& counter()
{
    static Counter instance;
    return instance;
}

// Makes the thread of a start already counted as running.
bool launch(std::function<void()> body, const char* what)
{
    try {
        std::thread([body = std::move(body)]() mutable {
            body();
            // Destroys what the body holds before the count drops, so a waiter that sees zero
            // finds those objects gone.
            body = nullptr;
            DownloadThreads::ended();
        }).detach();
        return true;
    } catch (const std::system_error& problem) {
        stage::log("can not start the %s download thread: %s", what, problem.what());
    }
    DownloadThreads::ended();
    return false;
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
    // The test for zero keeps an unmatched call from wrapping the unsigned count round to a huge
    // number.
    if (shared.running > 0 && --shared.running == 0)
        shared.idle.notify_all();
}

bool DownloadThreads::start(std::function<void()> body, const char* what)
{
    Counter& shared = counter();
    {
        std::lock_guard lock(shared.mutex);
        // Counted under the same lock that reads the hold, so no waiter can see zero between the
        // request and the launch.
        ++shared.running;
        if (shared.holding) {
            shared.held.push_back({ std::move(body), what });
            return true;
        }
    }
    return launch(std::move(body), what);
}

void DownloadThreads::holdStarts(bool hold)
{
    {
        std::lock_guard lock(counter().mutex);
        counter().holding = hold;
    }
    // Done after the lock above is gone, because releaseHeld takes the same mutex.
    if (!hold)
        releaseHeld();
}

std::size_t DownloadThreads::releaseHeld()
{
    std::vector<HeldStart> starts;
    {
        std::lock_guard lock(counter().mutex);
        // The swap empties the shared list in one step, so each held start is launched once and
        // the launching happens outside the lock.
        starts.swap(counter().held);
    }
    for (HeldStart& start : starts)
        (void)launch(std::move(start.body), start.what);
    return starts.size();
}

std::size_t DownloadThreads::running()
{
    std::lock_guard lock(counter().mutex);
    return counter().running;
}

bool DownloadThreads::waitUntilIdle(std::chrono::milliseconds limit)
{
    // Held starts are in the count already; unless they were launched here, the wait could not
    // reach zero and would run into the limit.
    releaseHeld();
    Counter& shared = counter();
    std::unique_lock lock(shared.mutex);
    return shared.idle.wait_for(lock, limit, [&] { return shared.running == 0; });
}
