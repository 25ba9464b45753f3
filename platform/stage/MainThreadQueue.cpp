#include "stage/MainThreadQueue.h"

#include <utility>

namespace stage {

MainThreadQueue& MainThreadQueue::shared()
{
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::post(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    queued.notify_all();
}

std::size_t MainThreadQueue::drain()
{
    std::deque<std::function<void()>> running;
    {
        std::lock_guard lock(mutex);
        running.swap(tasks);
    }
    for (auto& task : running)
        task();
    return running.size();
}

std::size_t MainThreadQueue::size() const
{
    std::lock_guard lock(mutex);
    return tasks.size();
}

bool MainThreadQueue::waitForTask(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex);
    return queued.wait_for(lock, limit, [this] { return !tasks.empty(); });
}

void MainThreadQueue::clear()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex);
        dropped.swap(tasks);
    }
}

} // namespace stage
