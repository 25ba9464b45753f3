#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace stage {

// The hand-over from other threads to the main loop: HTTP replies, finished texture loads and
// notifications are posted here and run on the main thread by the director, once per frame.
//
// Work done on other threads is registered as a `Job` when it is started. A job's results run in
// the order the jobs began, not the order they happened to finish in, and a headless driver can
// wait until no job is underway and hold the results aside until then (`holdResults`), so that
// which frame sees a result never depends on the machine's speed.
class MainThreadQueue {
public:
    // The place of a task in the running order: jobs and plain posts draw from one counter.
    using Ticket = std::uint64_t;

    // One piece of work on another thread that hands its results over through a queue. Made on
    // the thread that starts the work (the main thread) before the work starts; ended by its
    // destruction, on any thread, once its last result has been posted. Movable, not copyable.
    class Job {
    public:
        explicit Job(std::string what);
        Job(MainThreadQueue& queue, std::string what);
        ~Job();
        Job(Job&& other) noexcept;
        Job& operator=(Job&& other) noexcept;
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

        // Posts a result of the job. Among one job's results, a lower `part` runs first, then
        // posting order. Any thread.
        void post(std::function<void()> task, std::uint64_t part = 0) const;
        // Ends the job now (a no-op when it has ended or was moved from).
        void end();

        // While a scope lives, the plain posts made on its thread are results of the job: work
        // that posts through shared helpers (a notification from deep inside a download).
        class Scope {
        public:
            explicit Scope(const Job& job);
            ~Scope();
            Scope(const Scope&) = delete;
            Scope& operator=(const Scope&) = delete;
            // The `part` that the following plain posts of this thread's job take (see `post`).
            static void placeNextPosts(std::uint64_t part);

        private:
            friend class MainThreadQueue;
            const Job* job;
            std::uint64_t part = 0;
            Scope* outer;
        };

    private:
        friend class MainThreadQueue;
        MainThreadQueue* queue;
        Ticket ticket;
        bool underway;
    };

    static MainThreadQueue& shared();

    // Queues a task. Safe from any thread; from a thread inside a `Job::Scope` it is that job's
    // result.
    void post(std::function<void()> task);
    // Runs the tasks queued before the call, in ticket order (plain posts in posting order, a
    // job's results at the place the job began); tasks they post (or that other threads post
    // meanwhile) wait for the next drain. Results held aside do not run. Main thread only.
    // Returns how many ran.
    std::size_t drain();
    // The tasks queued, those held aside included.
    std::size_t size() const;
    // Blocks until a task is queued to run or `limit` has passed; true when a task is there.
    bool waitForTask(std::chrono::milliseconds limit) const;
    // Drops every queued task, held ones included, without running it (tests starting afresh).
    void clear();

    // The jobs begun and not ended yet, and what they are ("HTTP GET http://...", one per job,
    // in the order they began).
    std::size_t jobsUnderway() const;
    std::vector<std::string> describeJobsUnderway() const;
    // Blocks until no job is underway or `limit` has passed; true when none is.
    [[nodiscard]] bool waitForJobs(std::chrono::milliseconds limit) const;

    // While holding, the results of jobs wait aside until `admitResults` lets them into the
    // queue; plain posts are queued as always. Ending the hold admits what is held.
    void holdResults(bool hold);
    // Queues the results held so far, to run at the next drain. Returns how many.
    std::size_t admitResults();

private:
    struct Task {
        Ticket ticket = 0;
        std::uint64_t part = 0;
        std::uint64_t serial = 0;
        std::function<void()> run;
    };

    Ticket beginJob(std::string what);
    void endJob(Ticket ticket);
    void queueTask(Ticket ticket, std::uint64_t part, bool result, std::function<void()> task);

    mutable std::mutex mutex;
    mutable std::condition_variable queued;
    mutable std::condition_variable jobEnded;
    std::deque<Task> tasks;
    std::vector<Task> held;
    bool holding = false;
    Ticket nextTicket = 1;
    std::uint64_t nextSerial = 0;
    std::map<Ticket, std::string> jobs;
};

} // namespace stage
