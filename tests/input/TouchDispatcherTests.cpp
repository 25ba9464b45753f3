/*
 * Sends simulated touches through the shared TouchDispatcher and checks who receives them and in
 * what order. A touch is offered to targeted receivers from the lowest priority number up; one
 * that accepts its beginning gets the later phases, and if it also swallows, receivers further on
 * see nothing. Standard receivers get what no swallowing receiver took. The later tests add the
 * scene: hit testing through parent transforms, and layers and buttons whose place in the tree
 * decides the order at equal priority. Recorders write to a common log, so a test can compare the
 * whole sequence at once.
 */
#include "InputTestSupport.h"

#include "stage/LayerColor.h"

using namespace stage;
using inputtest::InputTest;
using inputtest::Recorder;

namespace {

using TouchDispatcherTests = InputTest;

// Every test here talks to the same instance, so registrations and touches in progress are shared
// state.
TouchDispatcher& dispatcher()
{
    return TouchDispatcher::getInstance();
}

TEST_F(TouchDispatcherTests, LowerPriorityIsServedFirstWhateverTheRegistrationOrder)
{
    std::vector<std::string> log;
    // The last argument, false, makes a recorder decline the touch. A receiver that declines does
    // not swallow, so the touch travels on and the log shows the complete order.
    RefPtr<Recorder> ten = Recorder::create(&log, "10", false);
    RefPtr<Recorder> zero = Recorder::create(&log, "0", false);
    RefPtr<Recorder> first = Recorder::create(&log, "-128", false);
    dispatcher().addTargetedDelegate(ten.get(), 10, Swallow::Yes);
    dispatcher().addTargetedDelegate(zero.get(), 0, Swallow::Yes);
    dispatcher().addTargetedDelegate(first.get(), -128, Swallow::Yes);

    EXPECT_FALSE(driver.touch({ 1, 1 }));
    EXPECT_EQ(log, (std::vector<std::string> { "-128:began", "0:began", "10:began" }));
}

TEST_F(TouchDispatcherTests, SwallowingHidesTheTouchFromLaterReceiversAndNonSwallowingDoesNot)
{
    struct Case {
        const char* name;
        Swallow swallow;
        std::vector<std::string> expected;
    };
    // Both recorders accept. At priority -100 the front one comes before the back one at 0,
    // although it is registered second, and its swallow setting alone decides whether the back one
    // hears anything.
    const Case cases[] = {
        { "swallowing", Swallow::Yes, { "front:began", "front:ended" } },
        { "passing", Swallow::No, { "front:began", "back:began", "front:ended", "back:ended" } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The recorders and the log are new in each row, so the previous row's registrations have
        // to be gone before these are added.
        dispatcher().reset();
        std::vector<std::string> log;
        RefPtr<Recorder> front = Recorder::create(&log, "front");
        RefPtr<Recorder> back = Recorder::create(&log, "back");
        dispatcher().addTargetedDelegate(back.get(), 0, Swallow::Yes);
        dispatcher().addTargetedDelegate(front.get(), -100, row.swallow);
        EXPECT_TRUE(driver.touch({ 5, 5 }));
        EXPECT_EQ(log, row.expected);
    }
}

TEST_F(TouchDispatcherTests, OnlyReceiversThatTookTheTouchGetItsLaterPhases)
{
    std::vector<std::string> log;
    RefPtr<Recorder> declines = Recorder::create(&log, "declines", false);
    RefPtr<Recorder> takes = Recorder::create(&log, "takes");
    // Swallow::Yes has no effect on a touch the receiver declines: the one at priority 0 is still
    // offered it.
    dispatcher().addTargetedDelegate(declines.get(), -1, Swallow::Yes);
    dispatcher().addTargetedDelegate(takes.get(), 0, Swallow::Yes);

    driver.touchDown({ 0, 0 });
    driver.touchMove({ 3, 3 });
    driver.touchCancel();
    EXPECT_EQ(log, (std::vector<std::string> { "declines:began", "takes:began", "takes:moved", "takes:cancelled" }));
    // Cancelling ends a touch just as lifting does, so the dispatcher must not keep its entry.
    EXPECT_EQ(dispatcher().activeTouchCount(), 0u);
    EXPECT_FALSE(driver.touchMove({ 4, 4 })) << "a finished touch is gone";
}

TEST_F(TouchDispatcherTests, EqualPrioritiesAreServedInRegistrationOrder)
{
    std::vector<std::string> log;
    RefPtr<Recorder> older = Recorder::create(&log, "older", false);
    RefPtr<Recorder> newer = Recorder::create(&log, "newer", false);
    dispatcher().addTargetedDelegate(older.get(), 0, Swallow::Yes);
    dispatcher().addTargetedDelegate(newer.get(), 0, Swallow::Yes);
    driver.touch({ 0, 0 });
    EXPECT_EQ(log, (std::vector<std::string> { "older:began", "newer:began" }));
}

TEST_F(TouchDispatcherTests, ReceiversRemovedOrAddedDuringATouchAreHandledSafely)
{
    std::vector<std::string> log;
    RefPtr<Recorder> remover = Recorder::create(&log, "remover", false);
    RefPtr<Recorder> removed = Recorder::create(&log, "removed");
    RefPtr<Recorder> added = Recorder::create(&log, "added");
    // Changes the receiver list while the dispatcher is going through it. Both other recorders
    // would accept a touch, so a false result from the first touch shows that neither was offered
    // it.
    remover->onBegan = [&] {
        dispatcher().removeDelegate(removed.get());
        dispatcher().addTargetedDelegate(added.get(), 5, Swallow::Yes);
    };
    dispatcher().addTargetedDelegate(remover.get(), 0, Swallow::No);
    dispatcher().addTargetedDelegate(removed.get(), 1, Swallow::Yes);

    EXPECT_FALSE(driver.touch({ 0, 0 })) << "neither the removed nor the new receiver is offered this touch";
    EXPECT_EQ(log, (std::vector<std::string> { "remover:began" }));

    // Without this the second touch would run the removal and the addition again. Now the receiver
    // added at priority 5 takes its turn as usual.
    remover->onBegan = nullptr;
    log.clear();
    EXPECT_TRUE(driver.touch({ 0, 0 }));
    EXPECT_EQ(log, (std::vector<std::string> { "remover:began", "added:began", "added:ended" }));
}

TEST_F(TouchDispatcherTests, AReceiverThatHoldsATouchAndIsRemovedGetsNoMorePhases)
{
    std::vector<std::string> log;
    RefPtr<Recorder> holder = Recorder::create(&log, "holder");
    dispatcher().addTargetedDelegate(holder.get(), 0, Swallow::Yes);
    driver.touchDown({ 0, 0 });
    // The touch is still down and claimed here, so removal must drop the claim as well as the
    // registration; otherwise touchUp would add "holder:ended".
    dispatcher().removeDelegate(holder.get());
    driver.touchUp({ 0, 0 });
    EXPECT_EQ(log, (std::vector<std::string> { "holder:began" }));
}

TEST_F(TouchDispatcherTests, AReceiverDestroyedByAnEarlierOneIsNotCalled)
{
    std::vector<std::string> log;
    RefPtr<Recorder> killer = Recorder::create(&log, "killer", false);
    auto* victim = new Recorder(); // owned only here; destroyed from inside the dispatch
    dispatcher().addTargetedDelegate(killer.get(), 0, Swallow::No);
    dispatcher().addTargetedDelegate(victim, 1, Swallow::Yes);
    // Drops the last reference while the killer is being served, so the victim is gone before its
    // turn at priority 1. Being registered does not keep a receiver alive, and the dispatcher must
    // not call the stale pointer.
    killer->onBegan = [&] { victim->release(); };
    EXPECT_FALSE(driver.touch({ 0, 0 }));
    EXPECT_FALSE(dispatcher().isRegistered(static_cast<TargetedTouchDelegate*>(victim)));
    EXPECT_EQ(log, (std::vector<std::string> { "killer:began" }));
}

// Writes a letter and the number of touches for each call, so one complete tap with one finger
// gives "b1e1".
class StandardRecorder : public StandardTouchDelegate {
public:
    void onTouchesBegan(const std::vector<Touch*>& touches) override { seen += "b" + std::to_string(touches.size()); }
    void onTouchesEnded(const std::vector<Touch*>& touches) override { seen += "e" + std::to_string(touches.size()); }
    std::string seen;
};

TEST_F(TouchDispatcherTests, StandardReceiversGetOnlyTouchesNoSwallowingReceiverTook)
{
    std::vector<std::string> log;
    StandardRecorder standard;
    RefPtr<Recorder> gate = Recorder::create(&log, "gate");
    dispatcher().addStandardDelegate(&standard, 0);
    dispatcher().addTargetedDelegate(gate.get(), 0, Swallow::No);
    EXPECT_TRUE(driver.touch({ 0, 0 }));
    EXPECT_EQ(standard.seen, "b1e1");

    // Registering the same receiver again must put the new swallow setting into effect. If the old
    // one stayed, the second tap would make the string "b1e1b1e1".
    dispatcher().addTargetedDelegate(gate.get(), 0, Swallow::Yes);
    driver.touch({ 0, 0 });
    EXPECT_EQ(standard.seen, "b1e1") << "a swallowed touch never reaches the standard receivers";
}

TEST_F(TouchDispatcherTests, HitTestHonoursEveryAncestorsVisibilityAndTheTransform)
{
    Node* parent = box(100, 100, 200, 200);
    Node* child = box(50, 50, 40, 20);
    parent->addChild(child);
    scene->addChild(parent);

    // The child covers (150..190, 150..170) on screen, its own corner added to the parent's, so
    // 160 lies inside and 195 lies outside.
    EXPECT_TRUE(hitTest(child, { 160, 160 }));
    EXPECT_FALSE(hitTest(child, { 195, 160 })) << "right of the child";
    parent->setVisible(false);
    EXPECT_FALSE(hitTest(child, { 160, 160 })) << "under an invisible parent";
    parent->setVisible(true);

    // Scaled by 2 about the parent's bottom-left corner: the child now covers (200..280, 200..240).
    parent->setScale(2);
    EXPECT_FALSE(hitTest(child, { 160, 160 }));
    EXPECT_TRUE(hitTest(child, { 270, 230 }));

    // A quarter turn clockwise about the corner: local (x, y) lands at (100 + y, 100 - x).
    parent->setScale(1);
    parent->setRotation(90);
    // With x = 70 and y = 60 in the parent this is (160, 30) on screen, inside the child's 50..90
    // by 50..70. The point (160, 160) would need x = -60, left of the parent.
    EXPECT_TRUE(hitTest(child, { 100 + 60, 100 - 70 }));
    EXPECT_FALSE(hitTest(child, { 160, 160 }));
}

TEST_F(TouchDispatcherTests, ALayerTakesTouchesAtItsPriorityOnlyWhileRunningAndVisible)
{
    std::vector<std::string> log;
    RefPtr<Recorder> behind = Recorder::create(&log, "behind");
    dispatcher().addTargetedDelegate(behind.get(), 0, Swallow::Yes);

    // Touch is switched on and the priority set before the layer is in the scene. The settings are
    // kept, and registration follows once the layer runs.
    Layer* blocker = LayerColor::create({ 0, 0, 0, 200 });
    blocker->setTouchEnabled(true);
    blocker->setTouchPriority(-1);
    EXPECT_FALSE(dispatcher().isRegistered(static_cast<TargetedTouchDelegate*>(blocker)))
        << "not registered before it runs";
    scene->addChild(blocker);
    driver.touch({ 10, 10 });
    EXPECT_TRUE(log.empty()) << "the swallowing layer hides the touch";

    // The layer is still in the scene with its touch setting unchanged, so being invisible is
    // enough to let the touch through.
    blocker->setVisible(false);
    driver.touch({ 10, 10 });
    EXPECT_EQ(log, (std::vector<std::string> { "behind:began", "behind:ended" }));

    log.clear();
    // Made visible again first, so that leaving the scene is the one reason left for the layer to
    // take nothing.
    blocker->setVisible(true);
    blocker->removeFromParent();
    driver.touch({ 10, 10 });
    EXPECT_EQ(log.size(), 2u) << "a layer that left the scene takes nothing";
}

TEST_F(TouchDispatcherTests, AtEqualPriorityTheNodeOnTopIsServedFirstAndAContainerBeforeItsContent)
{
    std::vector<std::string> log;
    // Makes a button log its name when it is released inside, and returns it so that the call can
    // be nested in addChild().
    auto clicks = [&](ControlButton* made, const char* name) {
        made->addHandler(ControlEvent::TouchUpInside, [&log, name](Ref*, ControlEvent) { log.push_back(name); });
        return made;
    };
    Layer* screen = Layer::create();
    scene->addChild(screen);
    screen->addChild(clicks(button(320, 480), "screen button"));

    // An alert added over the screen without switching the screen's buttons off.
    Layer* alert = Layer::create();
    // The alert is added after the screen's button, so its content lies on top. Both buttons share
    // a position and a priority, which leaves the tree order to decide.
    screen->addChild(alert);
    alert->addChild(clicks(button(320, 480), "alert OK"));
    driver.touch({ 320, 480 });
    EXPECT_EQ(log, (std::vector<std::string> { "alert OK" }));

    // The alert claims every touch itself: at the same priority it comes before its own button,
    // which must ask for a lower number to be served first.
    log.clear();
    alert->setTouchEnabled(true);
    driver.touch({ 320, 480 });
    EXPECT_TRUE(log.empty());
    // The search starts at the alert, so it finds the alert's own button and not the screen's
    // button at the same spot.
    InputDriver::findAll<ControlButton>(alert).front()->setTouchPriority(-100);
    driver.touch({ 320, 480 });
    EXPECT_EQ(log, (std::vector<std::string> { "alert OK" }));
}

} // namespace
