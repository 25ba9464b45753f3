#pragma once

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
    // Drops every queued task without running it (tests starting afresh).
    void clear();

private:
    mutable std::mutex mutex;
    std::deque<std::function<void()>> tasks;
};

} // namespace stage
