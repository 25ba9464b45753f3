// The main-thread queue's jobs: their results run in the order the jobs began whatever order they
// finish in, they can be held aside until a driver admits them, and a waiter knows when none is
// left under way.
#include "stage/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace stage;
using namespace std::chrono_literals;

namespace {

TEST(MainThreadQueueJobs, ResultsRunInTheOrderTheJobsBeganAndByPartWithinAJob)
{
    MainThreadQueue queue;
    std::vector<std::string> ran;
    // The returned closure keeps its own copy of the label but refers to the shared vector, so the
    // vector must outlive the drain.
    auto note = [&](std::string what) { return [&ran, what] { ran.push_back(what); }; };

    MainThreadQueue::Job first(queue, "first");
    // A plain post made after a job began takes its place behind that job's results, although it
    // arrives in the queue before them.
    queue.post(note("plain after first"));
    MainThreadQueue::Job second(queue, "second");
    queue.post(note("plain after second"));
    // The later job finishes first, and the first job's parts arrive back to front, each from a
    // thread of its own.
    std::thread([&] { second.post(note("second")); }).join();
    // Joining each thread before starting the next fixes the arrival order, so the test doesn't
    // depend on scheduling.
    std::thread([&] { first.post(note("first part 2"), 2); }).join();
    std::thread([&] { first.post(note("first part 1"), 1); }).join();
    // A second result for part 1 runs after the earlier one and still ahead of part 2: parts sort
    // by number, and equal parts keep the order they arrived in.
    std::thread([&] { first.post(note("first part 1 again"), 1); }).join();

    EXPECT_EQ(queue.drain(), 6u);
    const std::vector<std::string> expected { "first part 1", "first part 1 again", "first part 2", "plain after first",
                                              "second",       "plain after second" };
    EXPECT_EQ(ran, expected);
}

TEST(MainThreadQueueJobs, HeldResultsWaitAsideUntilAdmittedWhilePlainPostsRun)
{
    MainThreadQueue queue;
    std::vector<std::string> ran;
    queue.holdResults(true);
    MainThreadQueue::Job job(queue, "load");
    std::thread([&] { job.post([&] { ran.push_back("result"); }); }).join();
    queue.post([&] { ran.push_back("plain"); });

    EXPECT_EQ(queue.size(), 2u) << "a held result is still queued";
    // Only the plain post runs, because size counts held results while drain passes over them.
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(ran, std::vector<std::string> { "plain" });

    // This admits what is waiting now and leaves the hold on, so the "late" result posted below is
    // held again.
    EXPECT_EQ(queue.admitResults(), 1u);
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string> { "plain", "result" }));

    std::thread([&] { job.post([&] { ran.push_back("late"); }); }).join();
    EXPECT_EQ(queue.drain(), 0u) << "still held";
    queue.holdResults(false);
    EXPECT_EQ(queue.drain(), 1u) << "ending the hold admits what waits";
    EXPECT_EQ(ran.back(), "late");

    std::thread([&] { job.post([&] { ran.push_back("unheld"); }); }).join();
    EXPECT_EQ(queue.drain(), 1u) << "without a hold a result is queued at once";
}

TEST(MainThreadQueueJobs, AWaiterSeesEveryJobEndAfterItsLastResult)
{
    MainThreadQueue queue;
    queue.holdResults(true);
    // Kept in a unique_ptr so that the job can be handed to a thread and destroyed there at a
    // chosen moment.
    auto job = std::make_unique<MainThreadQueue::Job>(queue, "HTTP GET /a");
    MainThreadQueue::Job idle(queue, "picture load b.png");
    EXPECT_EQ(queue.jobsUnderway(), 2u);
    EXPECT_EQ(queue.describeJobsUnderway(), (std::vector<std::string> { "HTTP GET /a", "picture load b.png" }));
    // A zero timeout makes this a plain check that reports the two jobs still under way without
    // blocking.
    EXPECT_FALSE(queue.waitForJobs(0ms));

    idle.end();
    idle.end();
    EXPECT_EQ(queue.describeJobsUnderway(), std::vector<std::string> { "HTTP GET /a" }) << "ended once";

    // Moved into its thread, posted, then ended there by destruction.
    int results = 0;
    // The lambda is mutable because it resets the pointer it captured. Posting comes before the
    // reset, so once the job counts as ended its result is already in the queue.
    std::thread worker([&, owned = std::move(job)]() mutable {
        owned->post([&] { ++results; });
        owned.reset();
    });
    EXPECT_TRUE(queue.waitForJobs(10s));
    EXPECT_EQ(queue.size(), 1u) << "the result is queued before the job ends";
    worker.join();
    queue.admitResults();
    queue.drain();
    // The counter is changed only when the queue is drained on this thread, after the worker has
    // been joined, so it needs no lock.
    EXPECT_EQ(results, 1);

    MainThreadQueue::Job moved(queue, "moved");
    // The move hands the running job to target, so the count stays at 1 and does not become 2.
    MainThreadQueue::Job target = std::move(moved);
    EXPECT_EQ(queue.jobsUnderway(), 1u);
    moved.end();
    EXPECT_EQ(queue.jobsUnderway(), 1u) << "a moved-from job ends nothing";
    target = MainThreadQueue::Job(queue, "replacement");
    EXPECT_EQ(queue.describeJobsUnderway(), std::vector<std::string> { "replacement" })
        << "assigning over a job ends it";
}

TEST(MainThreadQueueJobs, PlainPostsInsideAScopeAreTheJobsResultsOnThatThreadOnly)
{
    MainThreadQueue queue;
    queue.holdResults(true);
    std::vector<int> ran;
    MainThreadQueue::Job early(queue, "early");
    MainThreadQueue::Job later(queue, "later");
    std::thread([&] {
        // The outer scope ties plain posts on this thread to "later". The inner one redirects them
        // to "early" until its block closes, after which the post of 4 belongs to "later" again.
        const MainThreadQueue::Job::Scope outer(later);
        queue.post([&] { ran.push_back(3); });
        {
            const MainThreadQueue::Job::Scope inner(early);
            MainThreadQueue::Job::Scope::placeNextPosts(2);
            queue.post([&] { ran.push_back(2); });
            MainThreadQueue::Job::Scope::placeNextPosts(1);
            queue.post([&] { ran.push_back(1); });
        }
        queue.post([&] { ran.push_back(4); });
    }).join();
    // Scopes apply to the thread that opened them, so neither this post nor the one from a fresh
    // thread counts as a job result, and both escape the hold.
    queue.post([&] { ran.push_back(5); });
    std::thread([&] { queue.post([&] { ran.push_back(6); }); }).join();

    EXPECT_EQ(queue.drain(), 2u) << "only the posts outside any scope run while results are held";
    EXPECT_EQ(ran, (std::vector<int> { 5, 6 }));
    ran.clear();
    queue.admitResults();
    queue.drain();
    // "early" began first, so its parts 1 and 2 run before 3 and 4 from "later", even though 3 was
    // posted before any of them.
    EXPECT_EQ(ran, (std::vector<int> { 1, 2, 3, 4 }));
}

TEST(MainThreadQueueJobs, ClearDropsHeldResultsToo)
{
    MainThreadQueue queue;
    queue.holdResults(true);
    MainThreadQueue::Job job(queue, "job");
    bool ran = false;
    job.post([&] { ran = true; });
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    // Admitting and draining after the clear proves that the held result was dropped and not
    // merely hidden from size.
    queue.admitResults();
    queue.drain();
    EXPECT_FALSE(ran);
}

} // namespace
