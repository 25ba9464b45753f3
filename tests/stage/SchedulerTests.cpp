/*
 * Feeds frame times to the scheduler by hand and compares how often, in what order and with how
 * much elapsed time the callbacks ran. Nodes in the fixture's running scene reach the director's
 * scheduler through their own schedule methods; other tests call a scheduler directly, with plain
 * objects as targets or with a key and no target. Nothing fires until the driver steps or update
 * is called, so a test registers its callbacks first and then advances time.
 */
#include "StageTestSupport.h"

#include "stage/Layer.h"
#include "stage/Scheduler.h"

#include <gtest/gtest.h>

namespace {

using stage::Node;
using stage::RefPtr;
using stage::Scheduler;
using stagetest::ProbeNode;

class SchedulerTests : public stagetest::StageTest { };

// A plain object (not a node) with a timer method.
struct Counter : stage::Ref {
    void fire(float) { ++fired; }
    int fired = 0;
};

TEST_F(SchedulerTests, UpdatesRunByPriorityThenRegistrationBeforeTimers)
{
    auto* a = ProbeNode::create(&log, "a");
    auto* b = ProbeNode::create(&log, "b");
    auto* c = ProbeNode::create(&log, "c");
    for (auto* node : { a, b, c })
        scene->addChild(node);
    // Entering the running scene has already logged a line for each node, which would otherwise
    // stand before the updates.
    log.clear();
    // Registered before the updates, yet its tick comes last: updates run first, by priority -1,
    // 5, 5, with a before c because a registered earlier.
    c->schedule(&ProbeNode::tick);
    a->scheduleUpdateWithPriority(5);
    b->scheduleUpdateWithPriority(-1);
    c->scheduleUpdateWithPriority(5);
    driver.step(0.1f);
    EXPECT_EQ(log, (std::vector<std::string> { "b:update", "a:update", "c:update", "c:tick" }));
}

TEST_F(SchedulerTests, UpdatesAddedDuringATickKeepRegistrationOrderFromTheNextTick)
{
    // A separate scheduler, and a local log that hides the fixture's, so that just the targets
    // added here take part.
    Scheduler scheduler;
    std::vector<std::string> log;
    // The scheduler is handed raw pointers, so this vector holds the references that keep the
    // targets alive.
    std::vector<RefPtr<Counter>> targets;
    auto add = [&](const std::string& name, int priority, std::function<void()> also = {}) {
        targets.push_back(RefPtr<Counter>::adopt(new Counter));
        scheduler.scheduleUpdate(targets.back().get(), priority, false, [&log, name, also](float) {
            log.push_back(name);
            if (also)
                also();
        });
    };
    // Callback a runs in both updates; the flag stops the second run from adding x, y, z and w
    // again.
    bool added = false;
    add("a", 0, [&] {
        if (added)
            return;
        added = true;
        add("x", 0);
        add("y", 5);
        add("z", 0);
        // Priority -1 comes before a, whose callback is running now, so w cannot join this tick;
        // in the next one it goes first.
        add("w", -1);
    });
    add("b", 0);
    add("c", 5);
    scheduler.update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string> { "a", "b", "c" })) << "added during the tick: from the next one";
    log.clear();
    scheduler.update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string> { "w", "a", "b", "x", "z", "c", "y" }))
        << "by priority, then in registration order, the ones added during a tick after the earlier ones";
}

TEST_F(SchedulerTests, IntervalDelayAndRepeatCountTheFirings)
{
    struct Case {
        const char* name;
        float interval;
        // Firings after the first one: 2 gives three in total and 0 gives one.
        unsigned repeat;
        // Replaces the wait before the first firing instead of adding to it: delay 2 with interval
        // 1 fires at 2 s and 3 s, hence two firings in 3.8 s.
        float delay;
        // Played at 10 frames per second. Lengths such as 3.5 and 3.8 end between two due times,
        // so float rounding cannot change the count.
        float seconds;
        int expected;
    } cases[] = {
        { "every second for 3.5 s", 1, stage::kRepeatForever, 0, 3.5f, 3 },
        { "repeat 2 fires three times", 0.5f, 2, 0, 10, 3 },
        { "delay first, then the interval", 1, stage::kRepeatForever, 2, 3.8f, 2 },
        { "interval 0 fires every frame", 0, stage::kRepeatForever, 0, 1, 10 },
        { "one-shot after delay", 0, 0, 0.45f, 5, 1 },
        { "not yet due", 1, stage::kRepeatForever, 0, 0.9f, 0 },
    };
    for (const auto& c : cases) {
        auto* node = ProbeNode::create();
        scene->addChild(node);
        node->schedule(&ProbeNode::tick, c.interval, c.repeat, c.delay);
        driver.stepFor(c.seconds, 10);
        EXPECT_EQ(node->ticks, c.expected) << c.name;
        node->removeFromParent();
    }
}

TEST_F(SchedulerTests, LongFrameFiresOncePerSpannedIntervalWithTheIntervalAsTime)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    node->schedule(&ProbeNode::tick, 0.25f);
    // 1.1 s spans four intervals of 0.25 s. Each call receives 0.25 and not the frame time, so the
    // sum is 1.0 and 0.1 s is left over.
    driver.step(1.1f);
    EXPECT_EQ(node->ticks, 4);
    EXPECT_FLOAT_EQ(node->tickSeconds, 1.0f);
    driver.step(0.15f); // 0.1 carried + 0.15 = one more interval
    EXPECT_EQ(node->ticks, 5);
}

TEST_F(SchedulerTests, ScheduleOnceRunsOnALaterTickNeverWithinTheSchedulingCall)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    int fired = 0;
    node->scheduleOnce([&](float) { ++fired; }, 0, "once");
    EXPECT_EQ(fired, 0);
    driver.step(0.016f);
    // The second step shows that the one-shot does not fire again.
    driver.step(0.016f);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(node->isScheduled("once"));
}

TEST_F(SchedulerTests, TimerScheduledDuringATickFiresOnTheNextTick)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    std::vector<std::string> order;
    node->scheduleOnce(
        [&](float) {
            order.push_back("first");
            // Zero delay still means the following tick; if this timer joined the running one,
            // "second" would already be in the list after the first step.
            node->scheduleOnce([&](float) { order.push_back("second"); }, 0, "second");
        },
        0, "first");
    driver.step(0.016f);
    EXPECT_EQ(order, (std::vector<std::string> { "first" }));
    driver.step(0.016f);
    EXPECT_EQ(order, (std::vector<std::string> { "first", "second" }));
}

TEST_F(SchedulerTests, UnschedulingFromInsideACallbackIsSafeForItselfAndOthers)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    int selfCalls = 0, laterCalls = 0;
    node->schedule(
        [&](float) {
            ++selfCalls;
            // Removes the timer whose callback is executing, then one still due in the same tick;
            // the scheduler has to get through its timers in spite of both.
            node->unschedule("self");
            node->unschedule("later");
        },
        "self");
    node->schedule([&](float) { ++laterCalls; }, "later");
    driver.stepFor(0.5f, 10);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 0) << "unscheduled earlier in the same tick";
    EXPECT_EQ(director().getScheduler()->getTimerCount(), 0u);
}

TEST_F(SchedulerTests, UnscheduleBySelectorLeavesTheOtherSelectorsOfTheTarget)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    node->schedule(&ProbeNode::tick, 0.1f);
    node->schedule(&ProbeNode::other, 0.1f);
    EXPECT_TRUE(node->isScheduled(&ProbeNode::tick));
    node->unschedule(&ProbeNode::other);
    EXPECT_FALSE(node->isScheduled(&ProbeNode::other));
    driver.stepFor(0.3f, 10);
    EXPECT_EQ(node->ticks, 3);
    // Rescheduling the same member changes its interval instead of adding a second timer.
    node->schedule(&ProbeNode::tick, 1.0f);
    // 0.5 s is shorter than the new interval of 1 s, so the count stays at 3; a leftover 0.1 s
    // timer would have raised it to about 8.
    driver.stepFor(0.5f, 10);
    EXPECT_EQ(node->ticks, 3);
    EXPECT_EQ(director().getScheduler()->getTimerCount(), 1u);
}

TEST_F(SchedulerTests, DestroyedTargetIsNeverCalled)
{
    auto& scheduler = *director().getScheduler();
    auto* counter = new Counter();
    scheduler.schedule(&Counter::fire, counter, 0, stage::kRepeatForever, 0, false);
    driver.step(0.1f);
    EXPECT_EQ(counter->fired, 1);
    // Gives up the test's reference, the last one. The next step has to drop the timer without
    // touching the counter, so `counter` must not be read after this.
    counter->release(); // destroyed while scheduled
    driver.step(0.1f);
    EXPECT_EQ(scheduler.getTimerCount(), 0u);

    // A node that is released while its timers run unschedules itself.
    int destroyed = 0;
    {
        // Adds a reference to the autoreleased node. Once the scene has let go of it and the pool
        // is drained, this one is the last, and the end of the block destroys the node.
        RefPtr<ProbeNode> node = ProbeNode::create(nullptr, "", &destroyed);
        scene->addChild(node.get());
        node->schedule(&ProbeNode::tick, 0.1f);
        // False leaves out the cleanup, so the timers are still registered and have to go away
        // with the node itself.
        node->removeFromParentAndCleanup(false);
        stage::AutoreleasePool::current().drain();
    }
    EXPECT_EQ(destroyed, 1);
    driver.stepFor(0.5f, 10);
    EXPECT_EQ(scheduler.getTimerCount(), 0u);
}

TEST_F(SchedulerTests, TargetReleasingItselfInItsCallbackLivesUntilTheCallbackReturns)
{
    struct SelfReleasing : stage::Ref {
        explicit SelfReleasing(bool& aliveAfter)
            : aliveAfter(aliveAfter)
        {
        }
        void deliver(float)
        {
            // Drops the reference made by the test. The count stays above zero because another
            // reference is held during the call, and the object is gone after the step.
            release();
            aliveAfter = getReferenceCount() > 0; // still safe to touch members
        }
        // Refers to a variable of the test, since the object no longer exists when the result is
        // checked.
        bool& aliveAfter;
    };
    bool aliveAfter = false;
    auto* handler = new SelfReleasing(aliveAfter);
    stage::WeakPtr<SelfReleasing> weak = handler;
    director().getScheduler()->schedule(&SelfReleasing::deliver, handler, 0, 0, 0, false);
    driver.step(0.016f);
    EXPECT_TRUE(aliveAfter);
    EXPECT_TRUE(weak.expired());
}

TEST_F(SchedulerTests, NodeTimersWaitWhileNotRunningAndPauseResumeStopsThem)
{
    RefPtr<ProbeNode> node = ProbeNode::create();
    node->schedule(&ProbeNode::tick, 0.1f);
    node->scheduleUpdate();
    // Half a second passes before the node enters the scene. None of it is made up later: after
    // entry, 0.3 s gives exactly 3 ticks.
    driver.stepFor(0.5f, 10);
    EXPECT_EQ(node->ticks, 0);
    EXPECT_EQ(node->updateSeconds, 0);
    scene->addChild(node.get());
    driver.stepFor(0.3f, 10);
    EXPECT_EQ(node->ticks, 3);
    node->pauseSchedulerAndActions();
    driver.stepFor(0.3f, 10);
    EXPECT_EQ(node->ticks, 3);
    node->resumeSchedulerAndActions();
    driver.stepFor(0.3f, 10);
    EXPECT_EQ(node->ticks, 6);
    node->unscheduleAllSelectors();
    driver.stepFor(0.3f, 10);
    EXPECT_EQ(node->ticks, 6);
    // Two running stretches of 0.3 s make up the sum; the time outside the scene, while paused and
    // after unscheduling is left out.
    EXPECT_NEAR(node->updateSeconds, 0.6f, 1e-4);
}

TEST_F(SchedulerTests, PerFrameTimerStoppedByAOneShotRunsForExactlyItsDuration)
{
    // A slide: a step every frame, ended by a one-shot 1.5 s later; at 60 frames per second the
    // step must run on exactly 90 frames, the last one included.
    auto* node = ProbeNode::create();
    scene->addChild(node);
    float slid = 0;
    int steps = 0;
    node->schedule(
        [&](float dt) {
            slid += dt;
            ++steps;
        },
        "slide");
    // Due on frame 90, since 1.5 × 60 = 90. The slide was registered first, so its step for that
    // frame has already run when this removes it; the reverse order would end at 89.
    node->scheduleOnce([&](float) { node->unschedule("slide"); }, 1.5f, "stop");
    driver.stepFor(3, 60);
    EXPECT_EQ(steps, 90);
    EXPECT_NEAR(slid, 1.5f, 1e-4);
}

// A screen layer (several bases) with its own timer method and fields.
class TimedLayer : public stage::Layer {
public:
    static TimedLayer* create()
    {
        auto* layer = new TimedLayer();
        return stage::autoreleaseIfInitialised(layer, layer->init());
    }
    void onTimer(float dt) { seconds += dt; }
    float seconds = 0;
};

TEST_F(SchedulerTests, MemberTimersOfALayerSubclassReachTheRightObject)
{
    auto* layer = TimedLayer::create();
    scene->addChild(layer);
    // The method belongs to the derived class, so the call must be made on a correctly adjusted
    // object pointer; a wrong one would add to some other memory than `seconds`.
    layer->schedule(&TimedLayer::onTimer, 0.5f);
    driver.stepFor(1.0f, 10);
    EXPECT_FLOAT_EQ(layer->seconds, 1.0f);
    layer->unschedule(&TimedLayer::onTimer);
    EXPECT_FALSE(layer->isScheduled(&TimedLayer::onTimer));
}

TEST_F(SchedulerTests, KeyedTimersWithoutTargetAreIdentifiedByKey)
{
    auto& scheduler = *director().getScheduler();
    int a = 0, b = 0;
    // With a null target the key alone tells these two timers apart, and unscheduling has to pass
    // the same null target with it.
    scheduler.schedule([&](float) { ++a; }, nullptr, "a", 0, stage::kRepeatForever, 0, false);
    scheduler.schedule([&](float) { ++b; }, nullptr, "b", 0, stage::kRepeatForever, 0, false);
    driver.step(0.1f);
    scheduler.unschedule("a", nullptr);
    driver.step(0.1f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(scheduler.isScheduled("b", nullptr));
}

} // namespace
