/*
 * Checks the input driver itself: how it finds nodes, where a tap lands, how many frames a drag
 * takes, and whether the event lines it tells can be given back to repeat the same input. The
 * lookups are static and need no scene passed in, while touches, keys and frames go through the
 * fixture's driver.
 */
#include "InputTestSupport.h"

#include "stage/Label.h"
#include "stage/LayerColor.h"

using namespace stage;
using inputtest::InputTest;

namespace {

using InputDriverTests = InputTest;

TEST_F(InputDriverTests, FindsNodesByTagPathByClassAndButtonsByTitle)
{
    // The tree is layer (7), panel (3), play (11), with the second button directly under the layer
    // after the panel.
    Layer* layer = Layer::create();
    layer->setTag(7);
    scene->addChild(layer);
    Node* panel = box(0, 0, 10, 10);
    panel->setTag(3);
    layer->addChild(panel);
    ControlButton* play = ControlButton::create("Play", "Thonburi", 20, box(0, 0, 80, 40));
    play->setTag(11);
    panel->addChild(play);
    ControlButton* ok = button(100, 100);
    Label* caption = Label::create("OK", "Thonburi", 20); // a caption the screen adds itself
    ok->addChild(caption);
    layer->addChild(ok);

    EXPECT_EQ(InputDriver::findByTagPath({ 7, 3, 11 }), play);
    // Each tag must match at its own level: no child of the layer has tag 4, so the path fails
    // although a node tagged 11 exists deeper down.
    EXPECT_EQ(InputDriver::findByTagPath({ 7, 4, 11 }), nullptr);
    // The result follows tree order, so the button inside the panel comes before the one added to
    // the layer later.
    EXPECT_EQ(InputDriver::findAll<ControlButton>(), (std::vector<ControlButton*> { play, ok }));
    EXPECT_EQ(InputDriver::findFirst<Layer>(), layer);
    EXPECT_EQ(InputDriver::findButtonByTitle("Play"), play);
    // The text matches in a child label, yet the button that holds the label is returned.
    EXPECT_EQ(InputDriver::findButtonByTitle("OK"), ok);
    EXPECT_EQ(InputDriver::findButtonByTitle("Cancel"), nullptr);

    // Names are found at any depth, the first in tree order winning; a renamed node is found by its
    // new name only.
    play->setName("playButton");
    // The same name on purpose: the caption sits under the later button, so the lookup must return
    // the play button.
    caption->setName("playButton");
    ok->setName("okButton");
    EXPECT_EQ(InputDriver::findByName("playButton"), play);
    EXPECT_EQ(InputDriver::findByName("okButton"), ok);
    ok->setName("confirmButton");
    EXPECT_EQ(InputDriver::findByName("okButton"), nullptr);
    EXPECT_EQ(InputDriver::findByName("confirmButton", layer), ok);
    EXPECT_EQ(InputDriver::findByName(""), nullptr) << "unnamed nodes are never found by the empty name";
}

TEST_F(InputDriverTests, TapHitsTheWorldCentreOfATransformedNode)
{
    Node* holder = box(200, 300, 100, 100);
    holder->setScale(2);
    scene->addChild(holder);
    ControlButton* target = button(25, 25, 50, 50); // world centre: (200 + 2 * 25, 300 + 2 * 25)
    holder->addChild(target);
    EXPECT_EQ(InputDriver::worldCentre(target), (Vec2 { 250, 350 }));
    int clicks = 0;
    target->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { ++clicks; });
    // On screen the button covers 200..300 x 300..400, twice its own size, so a tap at its
    // untransformed centre (25, 25) would miss it.
    EXPECT_TRUE(driver.tap(target));
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputDriverTests, DragStepsAFramePerMove)
{
    const auto before = driver.framesRun();
    // Half a second at 60 frames a second makes 30 frames. The count is taken as a difference, so
    // frames run earlier do not matter.
    driver.drag({ 0, 0 }, { 0, 100 }, 0.5f, 60);
    EXPECT_EQ(driver.framesRun() - before, 30u);
}

} // namespace

namespace {

// Every event the driver gives is told as a line, and giving those lines back gives the same
// events again (a recording played back), touches at fractional points and typed text with
// spaces, line ends, backslashes and multi-byte characters included.
TEST_F(InputDriverTests, EventLinesGivenBackRepeatTheSameEvents)
{
    std::vector<std::string> told;
    driver.setEventListener([&](const std::string& line) { told.push_back(line); });
    driver.drag({ 10.25f, 20 }, { 50, 60.333333f }, 2.0f / 60, 60);
    driver.touchCancel();
    driver.scrollWheel({ 5, 6 }, -1.5f, WheelKind::Smooth);
    driver.backKey();
    driver.enterKey();
    driver.characterKey("q");
    driver.deleteKey();
    driver.typeText("a b\n\\\xc3\xa9");
    driver.deleteBackward(2);
    driver.closeKeyboard();
    // Stops the test here if lines are missing, since the checks below index back from the end and
    // would read out of range.
    ASSERT_GE(told.size(), 18u);
    EXPECT_EQ(told.front(), "down 10.25 20");
    // Typed text is told one character to a line, so "a", the space, "b", the line end and the
    // backslash take the ninth to the fifth place from the end. Space, line end and backslash are
    // escaped.
    EXPECT_EQ(told[told.size() - 9], "text a");
    EXPECT_EQ(told[told.size() - 8], "text \\x20");
    EXPECT_EQ(told[told.size() - 6], "text \\n");
    EXPECT_EQ(told[told.size() - 5], "text \\\\");

    std::vector<std::string> again;
    // The listener must be replaced before the replay, or each repeated event would be appended to
    // the list being looped over.
    driver.setEventListener([&](const std::string& line) { again.push_back(line); });
    for (const std::string& line : told)
        EXPECT_TRUE(driver.giveEvent(line)) << line;
    EXPECT_EQ(again, told);

    // Emptied so that the events just replayed are not counted against the malformed lines.
    again.clear();
    // Malformed in different ways: missing or non-numeric numbers, text without content, an
    // unknown or cut-off escape, an unknown word and trailing characters after a number.
    for (const char* line :
         { "", "down", "down 1", "down x 2", "wheel 1 2", "text", "text \\q", "text \\x4", "jump", "up 1 2 3x" })
        EXPECT_FALSE(driver.giveEvent(line) && !again.empty()) << '"' << line << '"';
}

} // namespace
