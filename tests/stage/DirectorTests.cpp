/*
 * Drives the director frame by frame and checks what happens in a frame and in which order: scene
 * changes, timers, actions, queued calls, drawing and the draining of the autorelease pool. Tests
 * set up nodes or scenes, call driver.step with a chosen time, then compare counters or a shared
 * log of events. Because time comes from the driver, results are exact and need no waiting. The
 * last two tests use a queue and a clock of their own, without the director fixture.
 */
#include "StageTestSupport.h"

#include "stage/ActionInstant.h"
#include "stage/ActionInterval.h"
#include "stage/Clock.h"
#include "stage/LayerColor.h"
#include "stage/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace stage;
using stagetest::ProbeNode;

class DirectorTests : public stagetest::StageTest { };

// A scene that notes its lifecycle and destruction.
class ProbeScene : public Scene {
public:
    // The log is held by reference and written to even from the destructor, so it must outlive the
    // scene. Constructor and destructor are protected, which leaves this as the way to make one
    // and reference counting as the way to end it.
    static ProbeScene* create(std::vector<std::string>& log, std::string name)
    {
        auto* scene = new ProbeScene(log, std::move(name));
        return autoreleaseIfInitialised(scene, scene->init());
    }
    void onEnter() override
    {
        // Noted before the base call, so the scene's own line comes ahead of anything its children
        // might log while entering.
        log.push_back(name + ":enter");
        Scene::onEnter();
    }
    void onExit() override
    {
        log.push_back(name + ":exit");
        Scene::onExit();
    }

protected:
    ProbeScene(std::vector<std::string>& log, std::string name)
        : log(log)
        , name(std::move(name))
    {
    }
    ~ProbeScene() override { log.push_back(name + ":destroyed"); }

private:
    std::vector<std::string>& log;
    std::string name;
};

TEST_F(DirectorTests, ReplaceSceneTakesEffectNextFrameAndReleasesTheOldAfterTheNewEnters)
{
    // The first step makes this scene the running one. Its own enter line is then cleared, so the
    // final comparison holds nothing but the swap.
    auto* first = ProbeScene::create(log, "first");
    director().replaceScene(first);
    driver.step(0.016f);
    ASSERT_EQ(director().getRunningScene(), first);
    log.clear();

    auto* second = ProbeScene::create(log, "second");
    director().replaceScene(second);
    EXPECT_EQ(director().getRunningScene(), first) << "not before the next frame";
    EXPECT_TRUE(log.empty());
    driver.step(0.016f);
    EXPECT_EQ(director().getRunningScene(), second);
    // The old scene exits before the new one enters but is destroyed last. After this step the
    // pointer first is dangling and must not be followed.
    EXPECT_EQ(log, (std::vector<std::string> { "first:exit", "second:enter", "first:destroyed" }));
}

// A scene that is replaced while still pending gets neither enter nor exit; it is just released,
// and that happens after the taken scene has entered.
TEST_F(DirectorTests, OnlyTheLastReplacementOfAFrameEnters)
{
    auto* skipped = ProbeScene::create(log, "skipped");
    auto* taken = ProbeScene::create(log, "taken");
    director().replaceScene(skipped);
    director().replaceScene(taken);
    driver.step(0.016f);
    EXPECT_EQ(director().getRunningScene(), taken);
    EXPECT_EQ(log, (std::vector<std::string> { "taken:enter", "skipped:destroyed" }));
}

TEST_F(DirectorTests, ReplacingTheRunningSceneWithItselfKeepsItRunning)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    // Interval 0 means once a frame, so exactly one tick after one step shows that the node was
    // still running in the frame that handled the replacement.
    node->schedule(&ProbeNode::tick, 0);
    director().replaceScene(scene);
    driver.step(0.1f);
    EXPECT_EQ(director().getRunningScene(), scene);
    EXPECT_EQ(node->ticks, 1);
}

TEST_F(DirectorTests, ReplacedSceneStopsItsNodesTimersAndActions)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    node->schedule(&ProbeNode::tick, 0.1f);
    node->runAction(MoveBy::create(5, { 1, 0 }));
    director().replaceScene(Scene::create());
    driver.step(0.1f);
    // The counts are asked of the scheduler and the action manager rather than of the node, since
    // the node may have been destroyed along with its scene during the step.
    EXPECT_EQ(director().getScheduler()->getTimerCount(), 0u);
    EXPECT_EQ(director().getActionManager()->getNumberOfRunningActions(), 0u);
}

TEST_F(DirectorTests, FrameRunsTimersThenActionsThenQueueThenDrawingThenPoolDrain)
{
    std::vector<std::string> order;
    // Notes the start of drawing in the same list as the timer, action and queue callbacks, then
    // passes the call on so that the null renderer keeps working as usual. The list is declared
    // first because the recorder refers to it.
    struct Recorder : NullRenderer {
        explicit Recorder(std::vector<std::string>& order)
            : order(order)
        {
        }
        void beginFrame(Size size, float scale) override
        {
            order.push_back("draw");
            NullRenderer::beginFrame(size, scale);
        }
        std::vector<std::string>& order;
    } recorder(order);
    director().setRenderer(&recorder);

    auto* node = Node::create();
    scene->addChild(node);
    node->scheduleOnce([&](float) { order.push_back("timer"); }, 0, "t");
    node->runAction(CallFunc::create([&] { order.push_back("action"); }));
    MainThreadQueue::shared().post([&] {
        order.push_back("queue");
        EXPECT_EQ(AutoreleasePool::current().size(), 1u) << "pool not drained yet";
    });
    Node::create(); // one object in the pool
    // Empties the pool of everything made during setup. The node and its action survive because
    // the scene and the action manager hold them by now. The one Node::create that follows is then
    // the single object that the queued check expects to find.
    AutoreleasePool::current().drain();
    Node::create();
    driver.step(0.016f);
    EXPECT_EQ(order, (std::vector<std::string> { "timer", "action", "queue", "draw" }));
    EXPECT_EQ(AutoreleasePool::current().size(), 0u);
    // The recorder is a local variable, so the director must let go of it before the test returns.
    director().setRenderer(nullptr);
}

TEST_F(DirectorTests, AutoreleasedObjectsLiveUntilTheEndOfTheFrame)
{
    int destroyed = 0;
    // No parent takes this node, so the pool holds its one reference and the drain at the end of
    // the frame destroys it.
    ProbeNode::create(nullptr, "", &destroyed);
    auto* kept = ProbeNode::create(nullptr, "", &destroyed);
    scene->addChild(kept);
    EXPECT_EQ(destroyed, 0);
    driver.step(0.016f);
    EXPECT_EQ(destroyed, 1);
    // The scene's reference is the one left after the drain. Removing the node from its parent
    // therefore destroys it at once, without another frame, and kept is dangling from there on.
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->removeFromParent();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(DirectorTests, StoppedLoopRunsNoTimersActionsOrDrawing)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    node->schedule(&ProbeNode::tick, 0);
    node->runAction(MoveBy::create(1, { 10, 0 }));
    director().stopAnimation();
    EXPECT_FALSE(director().isAnimating());
    const auto framesBefore = director().getNullRenderer().framesBegun();
    // Five frames' worth of time, half a second at 10 frames a second, passes while the loop is
    // stopped.
    driver.stepFor(0.5f, 10);
    EXPECT_EQ(node->ticks, 0);
    EXPECT_EQ(node->getPositionX(), 0);
    EXPECT_EQ(director().getNullRenderer().framesBegun(), framesBefore);
    director().startAnimation();
    driver.step(0.1f);
    EXPECT_EQ(node->ticks, 1);
    // A tenth of a one-second move by 10 gives 1. Had the stopped half second been caught up, the
    // node would be at 6.
    EXPECT_NEAR(node->getPositionX(), 1, 1e-4);
}

TEST_F(DirectorTests, EndExitsTheSceneAndStopsTheLoop)
{
    auto* ending = ProbeScene::create(log, "s");
    director().replaceScene(ending);
    driver.step(0.016f);
    log.clear();
    // Ending acts immediately: the scene's exit and destruction are in the log before another step
    // is made.
    director().end();
    EXPECT_TRUE(director().isEnded());
    EXPECT_EQ(director().getRunningScene(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string> { "s:exit", "s:destroyed" }));
    const auto frames = director().getNullRenderer().framesBegun();
    driver.step(0.016f);
    EXPECT_EQ(director().getNullRenderer().framesBegun(), frames);
}

// The zoom is the frame width over the design width of 640, and the window height is the frame
// height over that zoom. The design height of 960 does not limit the result, which may be larger
// or smaller. The last row tells rounding up from rounding to nearest: 2048 / 2.4 = 853.33 must
// give 854, not 853.
TEST_F(DirectorTests, FixedWidthFitScalesByFrameWidthAndRoundsTheHeightUp)
{
    struct Case {
        float frameWidth, frameHeight;
        float zoom;
        float winHeight;
    } cases[] = {
        { 640, 960, 1, 960 },          { 720, 1280, 1.125f, 1138 }, // 1137.78 rounded up
        { 1080, 1920, 1.6875f, 1138 }, { 480, 800, 0.75f, 1067 }, // 1066.67
        { 1536, 2048, 2.4f, 854 }, // 853.33
    };
    for (const auto& c : cases) {
        director().setFrameSize(c.frameWidth, c.frameHeight);
        director().setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
        EXPECT_FLOAT_EQ(director().getFrameZoom(), c.zoom) << c.frameWidth;
        EXPECT_EQ(director().getWinSize(), (Size { 640, c.winHeight })) << c.frameWidth;
        EXPECT_EQ(director().getVisibleSize(), director().getWinSize());
        EXPECT_EQ(director().getVisibleOrigin(), (Vec2 { 0, 0 }));
    }
    // Frame pixels (y down from the top) map onto design points from the bottom-left corner.
    director().setFrameSize(720, 1280);
    director().setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
    const Vec2 bottomLeft = director().convertFrameToDesign({ 0, 1280 });
    EXPECT_NEAR(bottomLeft.x, 0, 1e-3);
    EXPECT_NEAR(bottomLeft.y, 0, 1e-3);
    const Vec2 middle = director().convertFrameToDesign({ 360, 640 });
    EXPECT_NEAR(middle.x, 320, 1e-3);
    // The conversion works with the unrounded height: (1280 - 640) / 1.125 = 568.89. Flipping y
    // within the rounded 1138 would give 569.11, well outside the tolerance.
    EXPECT_NEAR(middle.y, 640 / 1.125f, 1e-3);
    // Scenes and layers made after the resolution is set cover the window.
    EXPECT_EQ(LayerColor::create({ 0, 0, 0, 200 })->getContentSize(), (Size { 640, 1138 }));
}

TEST_F(DirectorTests, ResetForTestsStartsFromAFreshDirector)
{
    auto* node = ProbeNode::create();
    scene->addChild(node);
    node->schedule(&ProbeNode::tick, 0.1f);
    // The callback fails the test if it is ever run, so a post that outlives the reset would show
    // up even in a later drain.
    MainThreadQueue::shared().post([] { FAIL() << "dropped by the reset"; });
    director().stopAnimation();
    director().setFrameSize(100, 100);
    director().resetForTests();
    EXPECT_EQ(director().getRunningScene(), nullptr);
    EXPECT_EQ(director().getScheduler()->getTimerCount(), 0u);
    EXPECT_EQ(MainThreadQueue::shared().size(), 0u);
    EXPECT_EQ(AutoreleasePool::current().size(), 0u);
    EXPECT_TRUE(director().isAnimating());
    EXPECT_EQ(director().getWinSize(), (Size { 640, 960 }));
    // The reset has dropped the running scene, so the fixture's pointer may refer to a destroyed
    // object and is cleared.
    scene = nullptr;
}

TEST_F(DirectorTests, FrameDriverStepsWholeFramesAndStepUntilGivesUp)
{
    driver.stepFor(1.0f, 60);
    EXPECT_EQ(driver.framesRun(), 60u);
    EXPECT_EQ(director().getTotalFrames(), 60u);
    EXPECT_FLOAT_EQ(director().getDeltaTime(), 1.0f / 60);

    int frames = 0;
    auto* node = Node::create();
    scene->addChild(node);
    node->schedule([&](float) { ++frames; }, "count");
    EXPECT_TRUE(driver.stepUntil([&] { return frames == 3; }, 1));
    EXPECT_EQ(frames, 3);
    // The condition can't come true, so the wait runs its full half second at 10 frames a second.
    // Those 5 frames on top of the earlier 3 give the count of 8.
    EXPECT_FALSE(driver.stepUntil([] { return false; }, 0.5f, 10)) << "watchdog ends the wait";
    EXPECT_EQ(frames, 8);
}

TEST(MainThreadQueueTests, PostsFromManyThreadsRunInOrderPerThreadAndLatePostsWaitForTheNextDrain)
{
    MainThreadQueue queue;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    // Sized before the threads start. The posted callbacks run inside drain on the test's own
    // thread, after the joins, so the inner vectors need no lock.
    std::vector<std::vector<int>> seen(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Both t and i are captured by value because the callback runs long after these
                // loops have moved on.
                for (int i = 0; i < kPerThread; ++i)
                    queue.post([&, t, i] { seen[t].push_back(i); });
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    EXPECT_EQ(queue.size(), static_cast<std::size_t>(kThreads * kPerThread));
    int lateRuns = 0;
    // The outer callback posts another while the queue is being drained. The drain counts 4 * 200
    // + 1 = 801 calls and leaves the inner one for the next drain; running it at once would let a
    // callback that reposts itself keep a drain going forever.
    queue.post([&] { queue.post([&] { ++lateRuns; }); });
    EXPECT_EQ(queue.drain(), static_cast<std::size_t>(kThreads * kPerThread + 1));
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
    EXPECT_EQ(lateRuns, 0);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(lateRuns, 1);
}

TEST(ClockTests, ManualClockDrivesTheCurrentClockWithinAScope)
{
    // Quarters and halves are exact in binary, so the times can be compared for equality: 1000.25
    // + 1.5 = 1001.75 seconds, or 1001750 milliseconds, still within the first day.
    ManualClock manual(1000.25);
    {
        ScopedClock installed(manual);
        EXPECT_EQ(Clock::current().nowSeconds(), 1000.25);
        manual.advance(1.5);
        EXPECT_EQ(Clock::current().millisecondsOfDay(), 1001750);
    }
    EXPECT_GT(Clock::current().nowSeconds(), 1.6e9) << "back on the system clock";
}

} // namespace
