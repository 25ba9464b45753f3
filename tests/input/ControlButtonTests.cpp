/*
 * Touches a button through the simulated driver and checks which control events its handlers
 * receive, in what order, and how its background, title, size and scale follow its state. The
 * usual path is a button placed in the fixture's scene, handlers attached to it, touches sent by
 * the driver, and then an exact comparison of the log or counter the handlers filled. Nodes are
 * autoreleased, so a node has to gain an owner, normally a parent in the scene, before the driver
 * steps a frame. Later tests cover handlers that detach themselves, destroy the scene or outlive
 * their target, then priorities and a second finger.
 */
#include "InputTestSupport.h"

#include "stage/Label.h"

#include <algorithm>

using namespace stage;
using inputtest::InputTest;

namespace {

using ControlButtonTests = InputTest;

// A target with member handlers, as screens attach them.
class Screen : public Node {
public:
    // The new screen belongs to the autorelease pool alone, so the caller must add it to a parent
    // or hold it in a RefPtr before the next driver step, or it is destroyed.
    static Screen* create()
    {
        auto* screen = new Screen();
        screen->init();
        screen->autorelease();
        return screen;
    }
    // The prefix records which handler ran and the suffix which event it got, so one comparison of
    // the log checks both and their order: a press seen by this handler reads "first:down".
    void onFirst(Ref*, ControlEvent event) { log.push_back("first:" + name(event)); }
    void onSecond(Ref*, ControlEvent event) { log.push_back("second:" + name(event)); }
    void onThird(Ref*, ControlEvent event) { log.push_back("third:" + name(event)); }

    // Turns one event into its log word. None leaves the switch and gives "?", so an event without
    // a name shows up in a failed comparison instead of vanishing.
    static std::string name(ControlEvent event)
    {
        switch (event) {
        case ControlEvent::TouchDown: return "down";
        case ControlEvent::DragInside: return "dragInside";
        case ControlEvent::DragOutside: return "dragOutside";
        case ControlEvent::DragEnter: return "enter";
        case ControlEvent::DragExit: return "exit";
        case ControlEvent::TouchUpInside: return "upInside";
        case ControlEvent::TouchUpOutside: return "upOutside";
        case ControlEvent::TouchCancel: return "cancel";
        case ControlEvent::ValueChanged: return "value";
        case ControlEvent::None: break;
        }
        return "?";
    }

    // Lives and dies with the screen, so it may be read only while the screen is owned. The tests
    // that destroy their screen judge the outcome by other means.
    std::vector<std::string> log;
};

// Leaves out ValueChanged. A handler attached with this mask logs each kind of touch event, so an
// unexpected drag or cancel breaks the comparison too.
constexpr ControlEvent kEveryTouchEvent = ControlEvent::TouchDown | ControlEvent::DragInside | ControlEvent::DragOutside
    | ControlEvent::DragEnter | ControlEvent::DragExit | ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside
    | ControlEvent::TouchCancel;

TEST_F(ControlButtonTests, ATapIsTouchDownThenTouchUpInside)
{
    Screen* screen = Screen::create();
    scene->addChild(screen);
    ControlButton* ok = button(320, 480);
    ok->addTargetWithActionForControlEvents(screen, &Screen::onFirst, kEveryTouchEvent);
    screen->addChild(ok);

    EXPECT_TRUE(driver.tap(ok));
    // The whole log is compared, so a tap must not produce drag, exit or cancel events in between.
    EXPECT_EQ(screen->log, (std::vector<std::string> { "first:down", "first:upInside" }));
}

TEST_F(ControlButtonTests, DraggingOutAndLiftingIsTouchUpOutsideNotInside)
{
    Screen* screen = Screen::create();
    scene->addChild(screen);
    ControlButton* ok = button(320, 480); // covers 270..370 x 455..505
    ok->addTargetWithActionForControlEvents(screen, &Screen::onFirst, kEveryTouchEvent);
    screen->addChild(ok);

    driver.touchDown({ 320, 480 });
    driver.touchMove({ 330, 480 });
    driver.touchMove({ 500, 480 });
    driver.touchMove({ 510, 480 });
    driver.touchMove({ 320, 480 });
    driver.touchMove({ 500, 480 });
    driver.touchUp({ 500, 480 });
    // Seven touches give seven entries. Moving 320 to 330 stays inside (dragInside), 330 to 500
    // crosses the edge at 370 (exit), 500 to 510 stays outside (dragOutside), 510 to 320 comes
    // back (enter) and 320 to 500 leaves again (exit). A move that crosses the edge reports only
    // the crossing, not a drag as well.
    EXPECT_EQ(screen->log,
              (std::vector<std::string> { "first:down", "first:dragInside", "first:exit", "first:dragOutside",
                                          "first:enter", "first:exit", "first:upOutside" }));
    EXPECT_FALSE(ok->isHighlighted());
}

TEST_F(ControlButtonTests, ADisabledButtonIgnoresTapsAndLetsThemThroughToWhatIsBehind)
{
    Screen* screen = Screen::create();
    scene->addChild(screen);
    ControlButton* behind = button(320, 480);
    // Lower numbers are offered a touch first, so 10 puts this button after the front one, which
    // keeps its default priority.
    behind->setTouchPriority(10);
    behind->addTargetWithActionForControlEvents(screen, &Screen::onSecond, ControlEvent::TouchUpInside);
    ControlButton* front = button(320, 480);
    front->addTargetWithActionForControlEvents(screen, &Screen::onFirst, ControlEvent::TouchUpInside);
    screen->addChild(behind);
    screen->addChild(front);

    front->setEnabled(false);
    EXPECT_EQ(front->getState(), ControlState::Disabled);
    // The driver aims at the front button's centre, which is also the centre of the one behind, so
    // the touch lands there once the front button refuses it.
    driver.tap(front);
    EXPECT_EQ(screen->log, (std::vector<std::string> { "second:upInside" }));

    // Emptied so that the next comparison covers the second tap alone; a "second:upInside" in it
    // would mean the touch had passed through the enabled button.
    screen->log.clear();
    front->setEnabled(true);
    driver.tap(front);
    EXPECT_EQ(screen->log, (std::vector<std::string> { "first:upInside" })) << "an enabled button swallows";
}

TEST_F(ControlButtonTests, AButtonDisabledWhileHeldDoesNotClickOnRelease)
{
    Screen* screen = Screen::create();
    scene->addChild(screen);
    ControlButton* ok = button(320, 480);
    ok->addTargetWithActionForControlEvents(screen, &Screen::onFirst, ControlEvent::TouchUpInside);
    screen->addChild(ok);
    driver.touchDown({ 320, 480 });
    // Disabled between press and release: the press was already accepted, so the release must
    // check the state again rather than rely on the press.
    ok->setEnabled(false);
    driver.touchUp({ 320, 480 });
    EXPECT_TRUE(screen->log.empty());
}

TEST_F(ControlButtonTests, AButtonUnderAnInvisibleParentIsNotHit)
{
    Screen* screen = Screen::create();
    scene->addChild(screen);
    Node* panel = box(0, 0, 640, 960);
    screen->addChild(panel);
    ControlButton* ok = button(320, 480);
    ok->addTargetWithActionForControlEvents(screen, &Screen::onFirst, ControlEvent::TouchUpInside);
    panel->addChild(ok);

    // Only the parent is hidden and the button's own flag is untouched, so the hit test has to
    // look at the ancestors as well.
    panel->setVisible(false);
    EXPECT_FALSE(driver.tap(ok));
    panel->setVisible(true);
    EXPECT_TRUE(driver.tap(ok));
    EXPECT_EQ(screen->log.size(), 1u);
}

TEST_F(ControlButtonTests, DetachingOneHandlerKeepsTheOthersInAttachOrder)
{
    Screen* screen = Screen::create();
    scene->addChild(screen);
    ControlButton* ok = button(320, 480);
    screen->addChild(ok);
    std::vector<std::string>& log = screen->log;
    // The attach order is second, first, third, unlike the order of the names, so a dispatch
    // sorted in some other way would be noticed.
    ok->addTargetWithActionForControlEvents(screen, &Screen::onSecond, ControlEvent::TouchUpInside);
    ok->addTargetWithActionForControlEvents(screen, &Screen::onFirst, ControlEvent::TouchUpInside);
    ok->addTargetWithActionForControlEvents(screen, &Screen::onThird,
                                            ControlEvent::TouchUpInside | ControlEvent::TouchDown);
    // A lambda has no target and action to name it by, so it is removed later through the id
    // returned here.
    const auto functionId
        = ok->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { log.push_back("function"); });
    ok->addTargetWithActionForControlEvents(screen, &Screen::onFirst, ControlEvent::TouchUpInside); // already there

    driver.tap(ok);
    // The repeated attach of onFirst neither adds a second call nor moves it to the end.
    // "third:down" leads because it comes from the press, before any release handler runs.
    EXPECT_EQ(
        log,
        (std::vector<std::string> { "third:down", "second:upInside", "first:upInside", "third:upInside", "function" }));

    log.clear();
    ok->removeTargetWithActionForControlEvents(screen, &Screen::onFirst, ControlEvent::TouchUpInside);
    // onThird was attached for two events in one call; taking away TouchDown must leave its
    // TouchUpInside in place and in the same position.
    ok->removeTargetWithActionForControlEvents(screen, &Screen::onThird, ControlEvent::TouchDown);
    driver.tap(ok);
    EXPECT_EQ(log, (std::vector<std::string> { "second:upInside", "third:upInside", "function" }));

    log.clear();
    ok->removeHandler(functionId);
    // A null action removes the target's remaining handlers for this event, here onSecond and
    // onThird. The lambda is not tied to the screen, which is why it was removed by its id first.
    ok->removeTargetWithActionForControlEvents(screen, nullptr, ControlEvent::TouchUpInside);
    EXPECT_EQ(ok->handlerCount(ControlEvent::TouchUpInside), 0u);
    driver.tap(ok);
    EXPECT_TRUE(log.empty());
}

TEST_F(ControlButtonTests, AHandlerMayDetachItselfAndOthersMidDispatch)
{
    ControlButton* ok = button(320, 480);
    scene->addChild(ok);
    std::vector<std::string> log;
    // Both ids are declared before the lambdas because the first handler captures them by
    // reference and reads them only during a dispatch, after both have been assigned.
    ControlButton::HandlerId second = 0;
    ControlButton::HandlerId first = 0;
    first = ok->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) {
        log.push_back("first");
        ok->removeHandler(first);
        // The second handler is still waiting for its turn in this same dispatch, and removing it
        // now must keep it from running.
        ok->removeHandler(second);
        // A handler added during a dispatch waits for the next one: the first tap logs only
        // "first", the second only "late".
        ok->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { log.push_back("late"); });
    });
    second = ok->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { log.push_back("second"); });

    driver.tap(ok);
    EXPECT_EQ(log, (std::vector<std::string> { "first" }));
    driver.tap(ok);
    EXPECT_EQ(log, (std::vector<std::string> { "first", "late" }));
}

TEST_F(ControlButtonTests, AHandlerMayTearDownTheButtonsSceneMidDispatch)
{
    Screen* screen = Screen::create();
    scene->addChild(screen);
    ControlButton* ok = button(320, 480);
    screen->addChild(ok);
    // Weak pointers watch the two objects without keeping them alive; a RefPtr here would be an
    // owner and defeat the test.
    WeakPtr<ControlButton> weakButton(ok);
    WeakPtr<Screen> weakScreen(screen);
    int later = 0;
    ok->addHandler(ControlEvent::TouchUpInside, [&](Ref* sender, ControlEvent) {
        scene->removeAllChildren(); // the screen, and with it the button, lose their last owner
        EXPECT_EQ(sender, weakButton.get()) << "the sender lives until its dispatch ends";
    });
    // Must still run once although the handler before it emptied the scene, so the dispatch goes
    // on after the teardown.
    ok->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { ++later; });
    ok->addTargetWithActionForControlEvents(screen, &Screen::onFirst, ControlEvent::TouchUpInside);

    driver.tap(ok);
    EXPECT_EQ(later, 1);
    // The objects need to be gone only after a further frame, so the expiry checks come after this
    // step and not straight after the tap.
    driver.step(1.0f / 60);
    EXPECT_TRUE(weakButton.expired());
    EXPECT_TRUE(weakScreen.expired());
}

TEST_F(ControlButtonTests, AHandlerWhoseTargetIsGoneIsSkipped)
{
    ControlButton* ok = button(320, 480);
    scene->addChild(ok);
    {
        // After the step below this RefPtr is the only owner, so the screen is destroyed at the
        // closing brace. Attaching it as a target must not keep it alive.
        RefPtr<Screen> screen = Screen::create();
        ok->addTargetWithActionForControlEvents(screen.get(), &Screen::onFirst, ControlEvent::TouchUpInside);
        driver.step(1.0f / 60); // the pool lets go of the screen
    }
    EXPECT_EQ(ok->handlerCount(ControlEvent::TouchUpInside), 0u);
    // The button still takes the touch with no live handler left.
    EXPECT_TRUE(driver.tap(ok)); // must not call into the destroyed target
}

TEST_F(ControlButtonTests, BackgroundAndTitleFollowTheState)
{
    Node* normal = box(0, 0, 120, 60);
    Node* pressed = box(0, 0, 120, 60);
    Node* selected = box(0, 0, 120, 60);
    ControlButton* toggle = ControlButton::create("Play", "Thonburi", 24, normal);
    toggle->setZoomOnTouchDown(false);
    toggle->setBackgroundForState(pressed, ControlState::Highlighted);
    toggle->setBackgroundForState(selected, ControlState::Selected);
    // An empty title that was set explicitly counts as a title, so the highlighted state shows
    // nothing instead of falling back to "Play".
    toggle->setTitleForState("", ControlState::Highlighted);
    // Selected gets its own colour but no title of its own, so the colour changes while the text
    // falls back to the normal one.
    toggle->setTitleColorForState({ 255, 0, 0 }, ControlState::Selected);
    toggle->setPosition(320, 480);
    scene->addChild(toggle);

    struct Row {
        const char* name;
        bool enabled, highlighted, selected;
        Node* background;
        std::string title;
        Color3B color;
    };
    const Row rows[] = {
        { "normal", true, false, false, normal, "Play", Color3B::white() },
        { "highlighted: explicit empty title", true, true, false, pressed, "", Color3B::white() },
        { "selected: own colour", true, false, true, selected, "Play", { 255, 0, 0 } },
        { "disabled: falls back to normal", false, false, false, normal, "Play", Color3B::white() },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All three flags are set for each row, so nothing carries over: the last row, for one,
        // clears the selection made by the row before it.
        toggle->setEnabled(row.enabled);
        toggle->setSelected(row.selected);
        toggle->setHighlighted(row.highlighted);
        EXPECT_EQ(toggle->getCurrentBackground(), row.background);
        // Exactly one background may be visible at a time; a former one left showing would be
        // drawn together with the current one.
        for (Node* background : { normal, pressed, selected })
            EXPECT_EQ(background->isVisible(), background == row.background);
        EXPECT_EQ(toggle->getTitleLabel()->getString(), row.title);
        EXPECT_EQ(toggle->getTitleLabel()->getColor(), row.color);
    }
}

TEST_F(ControlButtonTests, SizeComesFromThePreferredSizeElseTheBackground)
{
    ControlButton* ok = ControlButton::create(box(0, 0, 80, 40));
    EXPECT_EQ(ok->getContentSize(), (Size { 80, 40 }));
    ok->setPreferredSize({ 200, 90 });
    EXPECT_EQ(ok->getContentSize(), (Size { 200, 90 }));
    // The background takes on the preferred size and is centred in it: half of 200 x 90 is (100,
    // 45).
    EXPECT_EQ(ok->getCurrentBackground()->getContentSize(), (Size { 200, 90 }));
    EXPECT_EQ(ok->getCurrentBackground()->getPosition(), (Vec2 { 100, 45 }));
}

TEST_F(ControlButtonTests, ZoomOnTouchDownScalesOnlyWhilePressedAndKeepsTheOwnScale)
{
    for (bool zoom : { true, false }) {
        SCOPED_TRACE(zoom ? "zoom" : "no zoom");
        ControlButton* ok = button(320, 480);
        ok->setScale(0.7f);
        ok->setZoomOnTouchDown(zoom);
        scene->addChild(ok);
        driver.touchDown({ 320, 480 });
        // The zoom multiplies the button's own scale by 1.1, so 0.7 becomes 0.77; the release must
        // return to 0.7 and not to 1.
        EXPECT_FLOAT_EQ(ok->getScale(), zoom ? 0.77f : 0.7f);
        driver.touchUp({ 320, 480 });
        EXPECT_FLOAT_EQ(ok->getScale(), 0.7f);
        // The next pass puts a new button at the same point, and this one would otherwise compete
        // for its touch.
        ok->removeFromParent();
    }
}

TEST_F(ControlButtonTests, SelectionChangeIsAValueChange)
{
    ControlButton* toggle = button(320, 480);
    int changes = 0;
    toggle->addHandler(ControlEvent::ValueChanged, [&](Ref*, ControlEvent) { ++changes; });
    toggle->setSelected(true);
    // Setting the same value again is no change, so three calls count as two changes.
    toggle->setSelected(true);
    toggle->setSelected(false);
    EXPECT_EQ(changes, 2);
}

TEST_F(ControlButtonTests, TouchPriorityDecidesWhichOverlappingButtonClicks)
{
    std::vector<std::string> log;
    ControlButton* low = button(320, 480);
    ControlButton* high = button(320, 480);
    low->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { log.push_back("-128"); });
    high->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { log.push_back("10"); });
    high->setTouchPriority(10);
    scene->addChild(high);
    scene->addChild(low);
    // The other priority was set before its button joined the scene; this one changes afterwards,
    // so the order of buttons already registered must be updated.
    low->setTouchPriority(-128); // changed while registered
    driver.touch({ 320, 480 });
    // Now 20 comes after 10, so the same touch goes to the other button. The logged words are
    // fixed labels that tell the buttons apart, not their current priorities.
    low->setTouchPriority(20);
    driver.touch({ 320, 480 });
    EXPECT_EQ(log, (std::vector<std::string> { "-128", "10" }));
}

TEST_F(ControlButtonTests, ABackgroundSetLaterStaysBeneathTheScreensOwnCaption)
{
    ControlButton* ok = ControlButton::create(box(0, 0, 80, 40));
    Label* caption = Label::create("OK", "Thonburi", 32);
    ok->addChild(caption);
    Node* replacement = box(0, 0, 80, 40);
    ok->setBackgroundForState(replacement, ControlState::Normal);
    const auto& children = ok->getChildren();
    // Gives a node's index among the children, or the child count when it is absent, so a
    // replacement that was never added fails the comparison below.
    const auto at = [&](Node* node) { return std::find(children.begin(), children.end(), node) - children.begin(); };
    EXPECT_LT(at(replacement), at(caption)) << "drawn first, so the caption shows over it";
    EXPECT_EQ(ok->getCurrentBackground(), replacement);
    EXPECT_EQ(children.size(), 3u) << "the replaced background left the button";
}

TEST_F(ControlButtonTests, ASecondFingerOnAHeldButtonIsNotTaken)
{
    ControlButton* ok = button(320, 480);
    scene->addChild(ok);
    int clicks = 0;
    ok->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { ++clicks; });
    // The dispatcher is called directly because the test needs two finger ids at once.
    TouchDispatcher& touches = TouchDispatcher::getInstance();
    EXPECT_TRUE(touches.touchBegan(0, { 320, 480 }));
    // The point (330, 480) lies inside the button, so the touch is refused because the button is
    // held and not because it missed.
    EXPECT_FALSE(touches.touchBegan(1, { 330, 480 }));
    // Lifting the refused finger must not release or click the button that finger 0 holds.
    touches.touchEnded(1, { 330, 480 });
    EXPECT_TRUE(ok->isPushed()) << "the first finger still holds it";
    touches.touchEnded(0, { 320, 480 });
    EXPECT_EQ(clicks, 1);
}

} // namespace
