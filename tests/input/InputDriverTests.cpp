#include "InputTestSupport.h"

#include "stage/Label.h"
#include "stage/LayerColor.h"

using namespace stage;
using inputtest::InputTest;

namespace {

using InputDriverTests = InputTest;

TEST_F(InputDriverTests, FindsNodesByTagPathByClassAndButtonsByTitle)
{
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
    EXPECT_EQ(InputDriver::findByTagPath({ 7, 4, 11 }), nullptr);
    EXPECT_EQ(InputDriver::findAll<ControlButton>(), (std::vector<ControlButton*> { play, ok }));
    EXPECT_EQ(InputDriver::findFirst<Layer>(), layer);
    EXPECT_EQ(InputDriver::findButtonByTitle("Play"), play);
    EXPECT_EQ(InputDriver::findButtonByTitle("OK"), ok);
    EXPECT_EQ(InputDriver::findButtonByTitle("Cancel"), nullptr);

    // Names are found at any depth, the first in tree order winning; a renamed node is found by its
    // new name only.
    play->setName("playButton");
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
    EXPECT_TRUE(driver.tap(target));
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputDriverTests, DragStepsAFramePerMove)
{
    const auto before = driver.framesRun();
    driver.drag({ 0, 0 }, { 0, 100 }, 0.5f, 60);
    EXPECT_EQ(driver.framesRun() - before, 30u);
}

} // namespace
