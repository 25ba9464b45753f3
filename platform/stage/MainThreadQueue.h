#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace stage {

// The hand-over from other threads to the main loop: HTTP replies, finished texture loads and
// notifications are posted here and run on the main thread by the director, once per frame.
class MainThreadQueue {
public:
    static MainThreadQueue& shared();

    // Queues a task. Safe from any thread.
    void post(std::function<void()> task);
    // Runs, in posting order, the tasks queued before the call; tasks they post (or that other
    // threads post meanwhile) wait for the next drain. Main thread only. Returns how many ran.
    std::size_t drain();
    std::size_t size() const;
    // Blocks until a task is queued or `limit` has passed; true when a task is there. For a
    // headless driver that lets no frame time pass while it waits for a reply.
    bool waitForTask(std::chrono::milliseconds limit) const;
    // Drops every queued task without running it (tests starting afresh).
    void clear();

private:
    mutable std::mutex mutex;
    mutable std::condition_variable queued;
    std::deque<std::function<void()>> tasks;
};

} // namespace stage
