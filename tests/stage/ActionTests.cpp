/*
 * Runs actions on nodes of a test scene with a hand-driven clock and compares the nodes with the
 * expected values midway and at the end. A test adds a node, gives it an action through runAction
 * and lets time pass through the driver, either one frame of a chosen length or a longer stretch.
 * Single interval actions come first, then combined ones and callbacks, then what happens when
 * nodes, targets or actions go away during a run. Nothing moves by itself, so each expected value
 * follows from the time stepped so far.
 */
#include "StageTestSupport.h"

#include "stage/Actions.h"
#include "stage/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace stage;
using stagetest::ProbeNode;

class ActionTests : public stagetest::StageTest {
protected:
    // Uneven frame steps that add up to `total` seconds exactly in decimal.
    void stepUnevenly(float total)
    {
        // One round of these steps is 0.24 s. For a total of 0.398 s a full round and five more
        // steps reach 0.367 s, and the next step of 0.1 s is cut to the 0.031 s that are left.
        const float steps[] = { 0.016f, 0.033f, 0.007f, 0.05f, 0.021f, 0.1f, 0.013f };
        float done = 0;
        // The small tolerance ends the loop when rounding leaves the sum just below the total;
        // otherwise an extra, nearly empty frame would follow.
        for (std::size_t i = 0; done < total - 1e-6f; ++i) {
            const float dt = std::min(steps[i % 7], total - done);
            driver.step(dt);
            done += dt;
        }
    }
    // The scene holds the node from here on, so the plain pointer is good until the node is
    // removed. Being in the scene is also what lets its actions run.
    Node* addNode()
    {
        auto* node = Node::create();
        scene->addChild(node);
        return node;
    }
};

TEST_F(ActionTests, IntervalActionsEndExactlyOnTheirTargetsAfterUnevenSteps)
{
    // Each case makes a fresh action for its own node. The expected values build on the start
    // values set in the loop below: position (10, 20), rotation 30, scale 2, green, opacity 200.
    // Nearly all checks ask for exact equality, so the last frame must land on the target itself
    // and not on a sum of small steps.
    struct Case {
        const char* name;
        std::function<Action*()> make;
        std::function<void(Node*)> check;
    } cases[] = {
        { "MoveBy",
          [] {
              return MoveBy::create(1.3f, { 17.3f, -4.1f });
          },
          [](Node* n) {
              EXPECT_EQ(n->getPosition(), (Vec2 { 10 + 17.3f, 20 - 4.1f }));
          } },
        { "MoveTo",
          [] {
              // The start position must not show in the result, unlike in MoveBy above, where it
              // is added.
              return MoveTo::create(0.7f, { -3.3f, 99.9f });
          },
          [](Node* n) {
              EXPECT_EQ(n->getPosition(), (Vec2 { -3.3f, 99.9f }));
          } },
        { "RotateBy", [] { return RotateBy::create(0.9f, 123.4f); },
          [](Node* n) { EXPECT_EQ(n->getRotation(), 30 + 123.4f); } },
        { "RotateTo short way", [] { return RotateTo::create(0.9f, -20); },
          [](Node* n) { EXPECT_EQ(n->getRotation(), -20); } },
        { "ScaleTo per axis", [] { return ScaleTo::create(0.5f, 0.3f, 1.7f); },
          [](Node* n) {
              EXPECT_EQ(n->getScaleX(), 0.3f);
              EXPECT_EQ(n->getScaleY(), 1.7f);
          } },
        { "ScaleBy", [] { return ScaleBy::create(0.5f, 3); },
          [](Node* n) {
              // A factor on the start scale: 2 times 3 is 6.
              EXPECT_EQ(n->getScaleX(), 6);
              EXPECT_EQ(n->getScaleY(), 6);
          } },
        { "TintTo", [] { return TintTo::create(0.4f, 255, 0, 7); },
          [](Node* n) {
              EXPECT_EQ(n->getColor(), (Color3B { 255, 0, 7 }));
          } },
        { "FadeOut", [] { return FadeOut::create(0.6f); }, [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); } },
        { "FadeTo", [] { return FadeTo::create(0.6f, 77); }, [](Node* n) { EXPECT_EQ(n->getOpacity(), 77); } },
        { "EaseOut of MoveTo",
          [] {
              return EaseOut::create(MoveTo::create(1.1f, { 5, 5 }), 1.5f);
          },
          [](Node* n) {
              EXPECT_EQ(n->getPosition(), (Vec2 { 5, 5 }));
          } },
        { "Repeat of MoveBy",
          [] {
              // Each of the three moves starts where the one before ended, so rounding can add up;
              // this check therefore allows a small difference.
              return Repeat::create(MoveBy::create(0.3f, { 1.1f, 0 }), 3);
          },
          [](Node* n) { EXPECT_NEAR(n->getPositionX(), 10 + 3.3f, 1e-5); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = addNode();
        node->setPosition(10, 20);
        node->setRotation(30);
        node->setScale(2);
        node->setColor({ 0, 255, 0 });
        node->setOpacity(200);
        // runAction hands back the general action type, which has to be cast to ask for the
        // duration.
        auto* action = static_cast<FiniteTimeAction*>(node->runAction(c.make()));
        // Stops 2 ms short of the end, so the count of running actions shows an action that
        // finishes too early. The remaining 2 ms are then a single frame.
        stepUnevenly(action->getDuration() - 0.002f);
        EXPECT_EQ(node->getNumberOfRunningActions(), 1u) << "not finished early";
        stepUnevenly(0.002f);
        c.check(node);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
        node->removeFromParent();
    }
}

TEST_F(ActionTests, MidwayValuesFollowElapsedTime)
{
    // These two actions never get a frame; they are here to show that a start value is fixed when
    // the action is run, not when it is first stepped.
    Node* node = addNode();
    node->runAction(MoveBy::create(2, { 100, 0 }));
    node->runAction(FadeIn::create(2));
    node->setOpacity(55);
    // FadeIn read its start opacity (255) at runAction; a fresh one from 55 goes up from there.
    node->stopAllActions();
    node->runAction(MoveBy::create(2, { 100, 0 }));
    node->runAction(FadeIn::create(2));
    // A quarter of the 2 s has passed: 100 / 4 = 25 for the position, and for the opacity (255 -
    // 55) / 4 = 50 on top of 55.
    driver.stepFor(0.5f, 20);
    EXPECT_NEAR(node->getPositionX(), 25, 1e-3);
    EXPECT_EQ(node->getOpacity(), 55 + 50);
}

TEST_F(ActionTests, EaseOutStartsFastAndSlowsDown)
{
    Node* node = addNode();
    node->runAction(EaseOut::create(MoveBy::create(1, { 1000, 0 }), 2));
    // The first number is the step and not the time reached. With rate 2 the share of the way is
    // the square root of the elapsed share: after 0.5 s that is 0.7071, so x is 707.107.
    const std::pair<float, float> points[]
        = { { 0.25f, 500 }, { 0.25f, 707.107f }, { 0.25f, 866.025f }, { 0.25f, 1000 } };
    for (auto [dt, expected] : points) {
        driver.step(dt);
        EXPECT_NEAR(node->getPositionX(), expected, 0.01f);
    }
}

TEST_F(ActionTests, SequenceRunsStepsAndCallbacksInOrderExactlyOnce)
{
    Node* node = addNode();
    std::vector<std::string> order;
    // The text is copied into the callback because it is called long after `what` has gone; the
    // list is taken by reference and must outlive the sequence.
    auto note = [&](std::string what) { return CallFunc::create([&order, what] { order.push_back(what); }); };
    auto* sequence = Sequence::create(note("start"), MoveBy::create(0.5f, { 10, 0 }), note("moved"), note("again"),
                                      DelayTime::create(0.25f), Hide::create(), CallFuncN::create([&](Node* n) {
                                          // Hide comes before this callback, so it must already
                                          // find the node invisible.
                                          order.push_back(n == node && !n->isVisible() ? "hidden" : "wrong");
                                      }),
                                      nullptr);
    // Only the move and the delay take time: 0.5 + 0.25. The callbacks and Hide add nothing.
    EXPECT_FLOAT_EQ(sequence->getDuration(), 0.75f);
    node->runAction(sequence);
    driver.step(0.01f);
    EXPECT_EQ(order, (std::vector<std::string> { "start" }));
    // Brings the time to 0.5 s, the end of the move. Both callbacks behind it take no time and so
    // come in this same frame, with the position already exact.
    driver.step(0.49f);
    EXPECT_EQ(order, (std::vector<std::string> { "start", "moved", "again" }));
    EXPECT_EQ(node->getPositionX(), 10);
    driver.step(0.3f); // past the end in one frame
    // Another second after the end shows that no callback is called a second time.
    driver.stepFor(1, 10);
    EXPECT_EQ(order, (std::vector<std::string> { "start", "moved", "again", "hidden" }));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTests, ShakeSequenceEndsWhereItStartedAndRepeatedTintEndsWhite)
{
    Node* node = addNode();
    node->setPosition(100, 50);
    // The three moves add up to zero. After 0.25 s the first has reached 80 and the second has
    // done three quarters of its 40, which gives 110.
    node->runAction(Sequence::create(MoveBy::create(0.1f, { -20, 0 }), MoveBy::create(0.2f, { 40, 0 }),
                                     MoveBy::create(0.1f, { -20, 0 })));
    node->runAction(
        Repeat::create(Sequence::create(TintTo::create(0.2f, 255, 0, 0), TintTo::create(0.2f, 255, 255, 255)), 3));
    driver.stepFor(0.25f, 60);
    EXPECT_NEAR(node->getPositionX(), 110, 1e-3);
    // Brings the time to 1.25 s, past the 1.2 s that three rounds of 0.4 s take.
    driver.stepFor(1.0f, 60);
    EXPECT_EQ(node->getPosition(), (Vec2 { 100, 50 }));
    EXPECT_EQ(node->getColor(), (Color3B { 255, 255, 255 }));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTests, RepeatForeverCarriesTheRemainderAndNeverDrifts)
{
    Node* node = addNode();
    int rounds = 0;
    node->runAction(
        RepeatForever::create(Sequence::create(DelayTime::create(0.3f), CallFunc::create([&] { ++rounds; }))));
    // 1000 frames of 7 ms: 7 s, so exactly 23 whole rounds of 0.3 s have ended.
    for (int i = 0; i < 1000; ++i)
        driver.step(0.007f);
    EXPECT_EQ(rounds, 23);
    // One long frame crosses several rounds at once.
    driver.step(0.95f);
    EXPECT_EQ(rounds, 26);

    auto* spinner = addNode();
    spinner->runAction(RepeatForever::create(RotateBy::create(1, 360)));
    // 2.25 turns of 360 degrees are 810: the rotation keeps growing and is not brought back below
    // 360.
    driver.step(2.25f);
    EXPECT_NEAR(spinner->getRotation(), 810, 1e-3) << "two whole turns and a quarter";
}

TEST_F(ActionTests, SpawnRunsSideBySideForTheLongestDuration)
{
    Node* node = addNode();
    int called = 0;
    auto* spawn
        = Spawn::create({ MoveBy::create(1, { 10, 0 }), FadeTo::create(0.5f, 0), CallFunc::create([&] { ++called; }) });
    EXPECT_FLOAT_EQ(spawn->getDuration(), 1);
    node->runAction(spawn);
    // After half the time the fade is done, the move is halfway, and the callback has been called
    // once; the second step must not call it again.
    driver.step(0.5f);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-4);
    EXPECT_EQ(called, 1);
    driver.step(0.5f);
    EXPECT_EQ(node->getPositionX(), 10);
    EXPECT_EQ(called, 1);
}

TEST_F(ActionTests, TagsSelectActionsToFindAndStop)
{
    Node* node = addNode();
    auto* move = MoveBy::create(1, { 10, 0 });
    move->setTag(7);
    node->runAction(move);
    // A tag can also be set on the action that runAction returns, after it has started.
    node->runAction(RotateBy::create(1, 90))->setTag(8);
    EXPECT_EQ(node->getActionByTag(7), move);
    // Stopped before its first frame, so the position stays 0, while the rotation with the other
    // tag goes on to 45.
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    driver.step(0.5f);
    EXPECT_EQ(node->getPositionX(), 0);
    EXPECT_NEAR(node->getRotation(), 45, 1e-4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTests, ActionsWaitUntilTheNodeEntersARunningScene)
{
    // Without a parent nothing else is sure to keep the node, so the test holds its own reference
    // until the scene takes it.
    RefPtr<Node> node = Node::create();
    node->runAction(MoveBy::create(1, { 10, 0 }));
    driver.stepFor(0.5f, 10);
    EXPECT_EQ(node->getPositionX(), 0);
    scene->addChild(node.get());
    // The half second before the node entered does not count: it has gone 5 and not 10.
    driver.stepFor(0.5f, 10);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-4);
}

TEST_F(ActionTests, CallbackThatRemovesItsNodeStopsTheRestSafely)
{
    int destroyed = 0;
    auto* node = ProbeNode::create(nullptr, "", &destroyed);
    scene->addChild(node);
    int after = 0;
    // The removal happens in the middle of the sequence's own step. The second callback takes no
    // time and would be due in the same frame, yet it must not be called.
    node->runAction(Sequence::create(CallFuncN::create([](Node* n) { n->removeFromParent(); }),
                                     CallFunc::create([&] { ++after; })));
    node->runAction(MoveBy::create(1, { 1, 1 }));
    // Two frames, the second to show that nothing of either action is left to step once the node
    // is gone.
    driver.step(0.1f);
    driver.step(0.1f);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ActionTests, CallFuncWithATargetThatIsGoneCallsNothing)
{
    struct Listener : Ref {
        void onDone() { ++calls; }
        int calls = 0;
    };
    auto* listener = new Listener();
    Node* node = addNode();
    node->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create(listener, &Listener::onDone)));
    auto* gone = new Listener();
    node->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create(gone, &Listener::onDone)));
    // Gives up the test's own reference before the 0.1 s are over, so the callback comes due when
    // its target no longer exists. The other listener shows that the same set-up does call a
    // target that is alive.
    gone->release();
    driver.stepFor(0.2f, 10);
    EXPECT_EQ(listener->calls, 1);
    listener->release();
}

TEST_F(ActionTests, AnimateShowsFramesInTimeAndRestoresTheOriginal)
{
    auto* first = Texture2D::createFilled(4, 4, { 1, 1, 1, 255 });
    auto* strip = Texture2D::createFilled(30, 10, { 2, 2, 2, 255 });
    auto* sprite = Sprite::create(first);
    scene->addChild(sprite);
    // Held by the test because the same animation is run a second time further down.
    RefPtr<Animation> animation = Animation::create(0.6f);
    // Three frames side by side on the strip, starting at x = 0, 10 and 20. At 0.6 s each they
    // make up the 1.8 s expected below.
    for (int i = 0; i < 3; ++i)
        animation->addFrame(strip, Rect { 10.0f * static_cast<float>(i), 0, 10, 10 });
    animation->setRestoreOriginalFrame(true);
    EXPECT_FLOAT_EQ(animation->getDuration(), 1.8f);
    sprite->runAction(Animate::create(animation.get()));

    driver.step(0.1f);
    EXPECT_TRUE(sprite->isFrameDisplayed(strip, { 0, 0, 10, 10 }));
    EXPECT_EQ(sprite->getContentSize(), (Size { 10, 10 }));
    driver.stepFor(0.5f, 10); // 0.6 s: the second frame is due
    EXPECT_TRUE(sprite->isFrameDisplayed(strip, { 10, 0, 10, 10 }));
    driver.stepFor(0.6f, 10);
    EXPECT_TRUE(sprite->isFrameDisplayed(strip, { 20, 0, 10, 10 }));
    // Reaches 1.8 s, where the last frame gives way to the texture and size the sprite had before.
    driver.stepFor(0.6f, 10);
    EXPECT_TRUE(sprite->isFrameDisplayed(first, { 0, 0, 4, 4 }));
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);

    // Stopping midway restores the original frame too.
    sprite->runAction(Animate::create(animation.get()));
    driver.stepFor(0.7f, 10);
    EXPECT_TRUE(sprite->isFrameDisplayed(strip, { 10, 0, 10, 10 }));
    sprite->stopAllActions();
    EXPECT_TRUE(sprite->isFrameDisplayed(first, { 0, 0, 4, 4 }));
}

TEST_F(ActionTests, ActionRunDuringTheActionStepStartsOnTheNextFrameWhateverNodeItIsOn)
{
    Node* first = addNode();
    Node* second = addNode();
    second->runAction(DelayTime::create(10)); // `second` is stepped after `first`
    // `second` already has an action and comes later in the same step, so without the rule tested
    // here its new move would get this frame's 0.25 s and `first` would not. Both must stay at 0
    // now and reach 25 after the next frame.
    first->runAction(CallFunc::create([&] {
        second->runAction(MoveBy::create(1, { 100, 0 }));
        first->runAction(MoveBy::create(1, { 100, 0 }));
    }));
    driver.step(0.25f);
    EXPECT_EQ(first->getPositionX(), 0);
    EXPECT_EQ(second->getPositionX(), 0);
    driver.step(0.25f);
    EXPECT_NEAR(first->getPositionX(), 25, 1e-4);
    EXPECT_NEAR(second->getPositionX(), 25, 1e-4);
}

TEST_F(ActionTests, NodeDestroyedWithRunningActionsLeavesNothingBehind)
{
    auto* texture = Texture2D::createFilled(8, 8, {});
    auto* animation = Animation::create(0.1f);
    animation->addFrameWithTexture(texture);
    animation->addFrameWithTexture(texture);
    animation->setRestoreOriginalFrame(true);
    RefPtr<Sprite> sprite = Sprite::create(texture);
    scene->addChild(sprite.get());
    // The test keeps this action beyond the life of its sprite; the sequence below belongs to the
    // sprite's run alone.
    RefPtr<Action> animate = RepeatForever::create(Animate::create(animation));
    sprite->runAction(animate.get());
    sprite->runAction(Sequence::create(DelayTime::create(0.05f), CallFunc::create([] {})));
    driver.step(0.016f);
    // Taken out without cleanup and released: the actions go with it, unstopped.
    sprite->removeFromParentAndCleanup(false);
    // Gives up the last reference held by the test, so the sprite is destroyed with both actions
    // still registered. The manager must count none afterwards, and the frames that follow must
    // find nothing to step.
    sprite.reset();
    EXPECT_EQ(director().getActionManager()->getNumberOfRunningActions(), 0u);
    driver.stepFor(0.5f, 10);
    // A kept action can run again on another node.
    EXPECT_EQ(animate->getTarget(), nullptr);
    auto* other = Sprite::create(texture);
    scene->addChild(other);
    other->runAction(animate.get());
    // One round of two frames takes 0.2 s, and the action repeats forever, so it must still be
    // running on its new node.
    driver.step(0.15f);
    EXPECT_EQ(other->getNumberOfRunningActions(), 1u);
}

} // namespace
