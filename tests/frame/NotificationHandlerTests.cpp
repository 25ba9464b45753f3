/*
 * Checks the path of a notification from the posting call, through the main thread queue, to the
 * observers on a later frame. A posting holds a reference to its object until it is delivered or
 * dropped, so the poster may release its own at once. Probe counts destructions to make that
 * ownership visible, and Listener records what arrived, when and on which thread. No frame runs by
 * itself: a test has to call runFrames before it can expect a delivery.
 */
#include "frame/NotificationHandler.h"

#include "stage/Director.h"
#include "stage/Layer.h"
#include "stage/MainThreadQueue.h"
#include "stage/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using stage::Ref;

namespace {

void runFrames(int count)
{
    for (int i = 0; i < count; ++i)
        stage::Director::getInstance().mainLoop(1.0f / 60);
}

// An object that tells when it dies, like a server call with results.
class Probe : public Ref {
public:
    // The counter belongs to the test body, so a probe has to die before the test returns.
    explicit Probe(int* destroyed, int value = 0)
        : destroyed(destroyed)
        , value(value)
    {
    }
    ~Probe() override { ++*destroyed; }
    int* destroyed;
    int value;
};

// Records what it receives: the object, the thread and the frame.
class Listener : public Ref {
public:
    ~Listener() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
    void observe(const std::string& name)
    {
        stage::NotificationCenter::getInstance()->addObserver(this, &Listener::onNotification, name);
    }
    void onNotification(Ref* object)
    {
        // Stored without a reference, so after delivery these pointers may dangle and serve only
        // for counting. What a test needs from the object is copied out below, while it is still
        // alive.
        objects.push_back(object);
        frames.push_back(stage::Director::getInstance().getTotalFrames());
        // A posting without an object gives null here and adds nothing to values, though it is
        // counted in objects.
        if (auto* probe = dynamic_cast<Probe*>(object))
            values.push_back(probe->value);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<Ref*> objects;
    std::vector<uint64_t> frames;
    std::vector<int> values;
    std::vector<std::thread::id> threads;
};

class NotificationHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { stage::Director::getInstance().resetForTests(); }
    void TearDown() override
    {
        // Works off what a test left in the queue before the director is reset.
        runFrames(3);
        stage::Director::getInstance().resetForTests();
    }
};

} // namespace

TEST_F(NotificationHandlerTest, DeliversOnLaterFramesInPostingOrder)
{
    stage::RefPtr<Listener> listener = stage::RefPtr<Listener>::adopt(new Listener);
    listener->observe("A");
    int destroyed = 0;
    // Each probe starts with the one reference that new gives. It is released right after posting,
    // which leaves the posting as the only holder.
    auto* first = new Probe(&destroyed, 1);
    auto* second = new Probe(&destroyed, 2);

    uint64_t postedAt = stage::Director::getInstance().getTotalFrames();
    NotificationHandler::postNotificationOnMainThread("A", first);
    NotificationHandler::postNotificationOnMainThread("A", second);
    first->release();
    second->release();
    EXPECT_TRUE(listener->objects.empty()) << "never within the posting call";
    EXPECT_EQ(destroyed, 0) << "the handlers hold the objects";

    runFrames(2);
    ASSERT_EQ(listener->values, (std::vector<int> { 1, 2 }));
    for (uint64_t frame : listener->frames)
        EXPECT_GT(frame, postedAt);
    EXPECT_EQ(destroyed, 2) << "released after delivery";
}

TEST_F(NotificationHandlerTest, PostingFromAnObserverArrivesOnALaterFrame)
{
    struct Chain : Listener {
        // Posts from within a delivery, the case in which a queue emptied in one go could deliver
        // "B" in the same frame.
        void onFirst(Ref*)
        {
            firstFrame = stage::Director::getInstance().getTotalFrames();
            NotificationHandler::postNotificationOnMainThread("B");
        }
        uint64_t firstFrame = 0;
    };
    stage::RefPtr<Chain> chain = stage::RefPtr<Chain>::adopt(new Chain);
    stage::NotificationCenter::getInstance()->addObserver(chain.get(), &Chain::onFirst, "A");
    // "B" goes to the inherited onNotification while "A" goes to onFirst, so frames holds only the
    // arrival of "B".
    chain->observe("B");

    NotificationHandler::postNotificationOnMainThread("A");
    // Leaves room for two deliveries one after the other, "A" and then the "B" that it causes.
    runFrames(6);
    ASSERT_EQ(chain->frames.size(), 1u);
    EXPECT_GT(chain->frames[0], chain->firstFrame);
}

TEST_F(NotificationHandlerTest, ServerCallThatPostsAndReleasesItselfIsAliveForItsObservers)
{
    int destroyed = 0;
    struct Call : Probe {
        using Probe::Probe;
        std::string result = "coins=120";
    };
    struct Screen : Listener {
        void onComplete(Ref* object)
        {
            // The cast is unchecked; it holds because this test posts nothing but a Call under the
            // name.
            auto* call = static_cast<Call*>(object);
            seen = call->result;
            // The counter lies in the test body and is still 0 during delivery; it reaches 1 only
            // once the observers are done.
            aliveWhenSeen = *call->destroyed == 0;
        }
        std::string seen;
        bool aliveWhenSeen = false;
    };
    stage::RefPtr<Screen> screen = stage::RefPtr<Screen>::adopt(new Screen);
    stage::NotificationCenter::getInstance()->addObserver(screen.get(), &Screen::onComplete, "LOGIN_API_NAME");

    // The call's own reference, given up right after posting, as a server call does.
    auto* call = new Call(&destroyed);
    NotificationHandler::postNotificationOnMainThread("LOGIN_API_NAME", call);
    call->release();

    runFrames(2);
    EXPECT_EQ(screen->seen, "coins=120");
    EXPECT_TRUE(screen->aliveWhenSeen);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(NotificationHandlerTest, NameNobodyObservesReleasesItsObject)
{
    int destroyed = 0;
    auto* object = new Probe(&destroyed);
    NotificationHandler::postNotificationOnMainThread("NOBODY_LISTENS", object);
    object->release();
    EXPECT_EQ(destroyed, 0);
    runFrames(2);
    // Without an observer the object must still be released, otherwise each unheard posting would
    // leak one.
    EXPECT_EQ(destroyed, 1);
}

TEST_F(NotificationHandlerTest, LayerDestroyedBeforeDeliveryIsNotCalled)
{
    struct ObservingLayer : stage::Layer {
        ~ObservingLayer() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
        void onMail(Ref*) { ++*calls; }
        int* calls = nullptr;
    };
    int calls = 0;
    auto* layer = new ObservingLayer;
    // Kept outside the layer so that it can be read after the layer is gone.
    layer->calls = &calls;
    stage::NotificationCenter::getInstance()->addObserver(layer, &ObservingLayer::onMail, "UPDATE_MAIL_EVENT_NAME");
    stage::RefPtr<Listener> witness = stage::RefPtr<Listener>::adopt(new Listener);
    witness->observe("UPDATE_MAIL_EVENT_NAME");

    NotificationHandler::postNotificationOnMainThread("UPDATE_MAIL_EVENT_NAME");
    // Gives up the last reference after the posting is queued but before any frame runs. The
    // destructor removes the observer, so delivery finds only the witness.
    layer->release();
    runFrames(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(witness->objects.size(), 1u) << "the posting itself was delivered";
}

// Each payload carries its thread and its place in that thread's sequence as one number, thread *
// 10000 + sequence: 30007 is number 7 of thread 3. Order is required only within a thread, as the
// threads may interleave freely.
TEST_F(NotificationHandlerTest, EightThreadsPostingWhileTheLoopRunsLoseNothingAndKeepEachThreadsOrder)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    int destroyed = 0;
    struct Stress : Listener {
        void onPayload(Ref* object)
        {
            auto* probe = static_cast<Probe*>(object);
            int thread = probe->value / kPerThread;
            int sequence = probe->value % kPerThread;
            if (sequence != next[thread])
                ++outOfOrder;
            // Continues from the number just received, so one missing payload counts as a single
            // break and not as one for every payload after it.
            next[thread] = sequence + 1;
            if (std::this_thread::get_id() != mainThread)
                ++offMainThread;
            ++received;
        }
        int next[kThreads] = {};
        int outOfOrder = 0;
        int offMainThread = 0;
        int received = 0;
        std::thread::id mainThread = std::this_thread::get_id();
    };
    stage::RefPtr<Stress> stress = stage::RefPtr<Stress>::adopt(new Stress);
    stage::NotificationCenter::getInstance()->addObserver(stress.get(), &Stress::onPayload, "DOWNLOAD");

    std::atomic<int> started { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Takes t by value, since the loop changes it while the thread is already running.
        threads.emplace_back([t, &started, &destroyed] {
            ++started;
            for (int i = 0; i < kPerThread; ++i) {
                // Made on this thread and handed over whole, as a download thread does.
                auto payload = stage::RefPtr<Ref>::adopt(new Probe(&destroyed, t * kPerThread + i));
                // Moves the thread's reference into the posting. A second one kept here could be
                // the last to go, and the probe would then count its end in a plain int from a
                // posting thread.
                NotificationHandler::postNotificationOnMainThread("DOWNLOAD", std::move(payload));
            }
        });
    }
    // The main loop runs while the threads post; the watchdog ends a test that would hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stress->received < kThreads * kPerThread && std::chrono::steady_clock::now() < deadline)
        runFrames(1);
    // Needed after a timeout too: the threads refer to locals of this test, and destroying a
    // thread that is not joined ends the program.
    for (auto& thread : threads)
        thread.join();
    // Delivers what was posted after the loop above gave up.
    runFrames(2);

    EXPECT_EQ(stress->received, kThreads * kPerThread);
    EXPECT_EQ(stress->outOfOrder, 0);
    EXPECT_EQ(stress->offMainThread, 0);
    // Finds payloads lost at the end of a sequence, which cause no break in order because nothing
    // follows them.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(stress->next[t], kPerThread) << "thread " << t;
    EXPECT_EQ(destroyed, kThreads * kPerThread) << "every payload released on delivery";
}

TEST_F(NotificationHandlerTest, NothingIsDeliveredWhileTheFrameLoopIsStopped)
{
    stage::RefPtr<Listener> listener = stage::RefPtr<Listener>::adopt(new Listener);
    listener->observe("A");
    stage::Director::getInstance().stopAnimation();
    NotificationHandler::postNotificationOnMainThread("A");
    // The frames are asked for but deliver nothing while stopped. The posting stays queued and
    // arrives once after the restart.
    runFrames(3);
    EXPECT_TRUE(listener->objects.empty());
    stage::Director::getInstance().startAnimation();
    runFrames(2);
    EXPECT_EQ(listener->objects.size(), 1u);
}

TEST_F(NotificationHandlerTest, PostingDroppedWithTheQueueReleasesItsObject)
{
    int destroyed = 0;
    auto* object = new Probe(&destroyed);
    NotificationHandler::postNotificationOnMainThread("A", object);
    object->release();
    // Drops the posting undelivered. It held the last reference, so the probe dies here without a
    // frame having run.
    stage::MainThreadQueue::shared().clear();
    EXPECT_EQ(destroyed, 1);
}
