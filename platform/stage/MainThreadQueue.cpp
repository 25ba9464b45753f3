/*
 * Gathers closures from any thread under one mutex and runs them in batches, sorted by ticket,
 * then part, then serial. A job draws its ticket when it begins and a plain post when it is
 * queued, so within one drain a late result still runs at its job's place. Results posted during a
 * hold go to a second list until admitResults moves them over. A thread-local chain of scopes
 * decides whether a plain post counts as a job's result.
 */
#include "stage/MainThreadQueue.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace stage {

namespace {

// The innermost job scope of the calling thread.
thread_local MainThreadQueue::Job::Scope* currentScope = nullptr;

} // namespace

MainThreadQueue::Job::Job(std::string what)
    : Job(shared(), std::move(what))
{
}

MainThreadQueue::Job::Job(MainThreadQueue& queue, std::string what)
    : queue(&queue)
    , ticket(queue.beginJob(std::move(what)))
    , underway(true)
{
}

MainThreadQueue::Job::~Job()
{
    end();
}

MainThreadQueue::Job::Job(Job&& other) noexcept
    : queue(std::exchange(other.queue, nullptr))
    , ticket(other.ticket)
    , underway(std::exchange(other.underway, false))
{
}

MainThreadQueue::Job& MainThreadQueue::Job::operator=(Job&& other) noexcept
{
    if (this != &other) {
        // The job being overwritten has to end first, or its entry would stay in the jobs map and
        // waitForJobs would never see it empty.
        end();
        queue = std::exchange(other.queue, nullptr);
        ticket = other.ticket;
        underway = std::exchange(other.underway, false);
    }
    return *this;
}

void MainThreadQueue::Job::post(std::function<void()> task, std::uint64_t part) const
{
    // Only a moved-from job drops the task; one that has ended still posts under its old ticket.
    if (queue)
        queue->queueTask(ticket, part, true, std::move(task));
}

void MainThreadQueue::Job::end()
{
    if (queue && std::exchange(underway, false))
        queue->endJob(ticket);
}

// Scopes nest through `outer`, so they must be destroyed on the thread that made them, innermost
// first.
MainThreadQueue::Job::Scope::Scope(const Job& job)
    : job(&job)
    , outer(currentScope)
{
    currentScope = this;
}

MainThreadQueue::Job::Scope::~Scope()
{
    currentScope = outer;
}

void MainThreadQueue::Job::Scope::placeNextPosts(std::uint64_t part)
{
    if (currentScope)
        currentScope->part = part;
}

MainThreadQueue& MainThreadQueue::shared()
{
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::post(std::function<void()> task)
{
    // A scope counts only for its own job's queue; a post to another queue stays a plain one.
    if (const Job::Scope* scope = currentScope; scope && scope->job->queue == this) {
        scope->job->post(std::move(task), scope->part);
        return;
    }
    queueTask(0, 0, false, std::move(task));
}

void MainThreadQueue::queueTask(Ticket ticket, std::uint64_t part, bool result, std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(mutex);
        // If a job holds ticket 1 and a plain post then takes 2, a result the job queues last
        // still sorts ahead of that post in the same drain.
        Task queuedTask { result ? ticket : nextTicket++, part, nextSerial++, std::move(task) };
        if (result && holding)
            held.push_back(std::move(queuedTask));
        else
            tasks.push_back(std::move(queuedTask));
    }
    queued.notify_all();
}

std::size_t MainThreadQueue::drain()
{
    std::deque<Task> running;
    {
        std::lock_guard lock(mutex);
        // With the batch swapped out, the tasks run without the lock and may post again; what they
        // post lands in the next batch.
        running.swap(tasks);
    }
    std::sort(running.begin(), running.end(), [](const Task& a, const Task& b) {
        return std::tie(a.ticket, a.part, a.serial) < std::tie(b.ticket, b.part, b.serial);
    });
    for (auto& task : running)
        task.run();
    return running.size();
}

std::size_t MainThreadQueue::size() const
{
    std::lock_guard lock(mutex);
    return tasks.size() + held.size();
}

bool MainThreadQueue::waitForTask(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex);
    return queued.wait_for(lock, limit, [this] { return !tasks.empty(); });
}

void MainThreadQueue::clear()
{
    // Declared outside the locked block so that the closures are destroyed after the unlock: what
    // they capture may call back into this queue as it goes.
    std::deque<Task> dropped;
    std::vector<Task> droppedHeld;
    {
        std::lock_guard lock(mutex);
        dropped.swap(tasks);
        droppedHeld.swap(held);
    }
}

MainThreadQueue::Ticket MainThreadQueue::beginJob(std::string what)
{
    std::lock_guard lock(mutex);
    const Ticket ticket = nextTicket++;
    jobs.emplace(ticket, std::move(what));
    return ticket;
}

void MainThreadQueue::endJob(Ticket ticket)
{
    {
        std::lock_guard lock(mutex);
        jobs.erase(ticket);
    }
    jobEnded.notify_all();
}

std::size_t MainThreadQueue::jobsUnderway() const
{
    std::lock_guard lock(mutex);
    return jobs.size();
}

std::vector<std::string> MainThreadQueue::describeJobsUnderway() const
{
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    names.reserve(jobs.size());
    for (const auto& [ticket, what] : jobs)
        names.push_back(what);
    return names;
}

bool MainThreadQueue::waitForJobs(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex);
    return jobEnded.wait_for(lock, limit, [this] { return jobs.empty(); });
}

void MainThreadQueue::holdResults(bool hold)
{
    {
        std::lock_guard lock(mutex);
        holding = hold;
    }
    // Called after the unlock, because admitResults takes the same mutex.
    if (!hold)
        admitResults();
}

std::size_t MainThreadQueue::admitResults()
{
    std::size_t admitted = 0;
    {
        std::lock_guard lock(mutex);
        admitted = held.size();
        // Appending is enough, as drain sorts by ticket.
        for (Task& task : held)
            tasks.push_back(std::move(task));
        held.clear();
    }
    if (admitted > 0)
        queued.notify_all();
    return admitted;
}

} // namespace stage
