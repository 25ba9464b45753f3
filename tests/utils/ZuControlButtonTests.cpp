/*
 * Checks how a button built from plain pictures chooses its background, title, size and click
 * sound. The first tests only build a button and inspect it, while the sound test puts it on the
 * scene and taps it, reading the result from the shared audio engine. The factory's arguments are
 * the label, then the normal, selected, highlighted and disabled pictures, and only the normal one
 * is required.
 */
#include "Utils/ZuControlButton.h"

#include "KitTestSupport.h"

#include "stage/NineSliceSprite.h"

namespace {

using kittest::KitTest;
using stage::ControlState;

class ZuControlButtonTest : public KitTest { };

// States without a picture of their own fall back to the normal one. The comparison is by pointer,
// so they must share the very same node and not an equal copy.
TEST_F(ZuControlButtonTest, OnlyANormalPictureShowsInEveryStateAtItsOwnSize)
{
    ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_back_normal.png",
                                                                               nullptr, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    stage::Node* normal = button->getBackgroundForState(ControlState::Normal);
    for (ControlState state : { ControlState::Highlighted, ControlState::Selected, ControlState::Disabled })
        EXPECT_EQ(button->getBackgroundForState(state), normal) << static_cast<int>(state);
    auto* picture = dynamic_cast<stage::NineSliceSprite*>(normal);
    ASSERT_NE(picture, nullptr);
    const stage::Size own = picture->getOriginalSize();
    EXPECT_EQ(button->getPreferredSize(), own);
    EXPECT_EQ(picture->getContentSize(), own) << "drawn at its own size";
    // Cap insets that span the whole picture leave no borders to hold fixed, so nothing is sliced.
    EXPECT_EQ(picture->getCapInsets(), (stage::Rect { 0, 0, own.width, own.height })) << "one piece, never cut";
    EXPECT_FALSE(button->getZoomOnTouchDown());
}

TEST_F(ZuControlButtonTest, EachGivenPictureServesItsState)
{
    // The file names do not match the states they serve: the "disable" picture is the normal one
    // here and a "normal" one is the disabled one. A picture filed under the wrong state therefore
    // shows up as a wrong texture.
    ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(
        nullptr, "button_check_disable.png", "button_check_selected.png", "button_back_pressed.png",
        "button_mail_normal.png");
    ASSERT_NE(button, nullptr);
    // Gives null when the background is not a nine-slice sprite, so the comparison fails instead
    // of crashing. Comparing textures by pointer works because the cache answers a file name it
    // has already loaded with the same texture.
    auto textureOf = [&](ControlState state) {
        auto* sprite = dynamic_cast<stage::NineSliceSprite*>(button->getBackgroundForState(state));
        return sprite ? sprite->getTexture() : nullptr;
    };
    auto& cache = stage::TextureCache::shared();
    EXPECT_EQ(textureOf(ControlState::Normal), cache.addImage("button_check_disable.png"));
    EXPECT_EQ(textureOf(ControlState::Selected), cache.addImage("button_check_selected.png"));
    EXPECT_EQ(textureOf(ControlState::Highlighted), cache.addImage("button_back_pressed.png"));
    EXPECT_EQ(textureOf(ControlState::Disabled), cache.addImage("button_mail_normal.png"));

    // Selecting moves the state as well as the flag, and deselecting leads back to Normal.
    button->setSelected(true);
    EXPECT_TRUE(button->getSelected());
    EXPECT_EQ(button->getState(), ControlState::Selected);
    button->setSelected(false);
    EXPECT_FALSE(button->getSelected());
    EXPECT_EQ(button->getState(), ControlState::Normal);
}

// Two ways to lack a normal picture, no name at all and a name that cannot be loaded, both give
// null. A picture for another state does not stand in for it.
TEST_F(ZuControlButtonTest, WithoutANormalPictureThereIsNoButton)
{
    EXPECT_EQ(
        ZuControlButton::createControlButtonForNon9Patch(nullptr, nullptr, "button_back_pressed.png", nullptr, nullptr),
        nullptr);
    EXPECT_EQ(
        ZuControlButton::createControlButtonForNon9Patch(nullptr, "no_such_picture.png", nullptr, nullptr, nullptr),
        nullptr);
}

// The button adopts the label it is given as its child, so a new title shows in the caller's own
// label too. Without a label, setting a title is harmless and reading it back gives an empty
// string.
TEST_F(ZuControlButtonTest, TitleLabelIsTheCallersAndMayBeAbsent)
{
    stage::Label* label = stage::Label::create("x12", "Thonburi", 32);
    ZuControlButton* titled
        = ZuControlButton::createControlButtonForNon9Patch(label, "button_coin_normal.png", nullptr, nullptr, nullptr);
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(titled->getTitle(), label);
    EXPECT_EQ(label->getParent(), titled);
    titled->setTitleString("x40");
    EXPECT_EQ(titled->getTitleString(), "x40");
    EXPECT_EQ(label->getString(), "x40");

    ZuControlButton* plain = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_coin_normal.png",
                                                                              nullptr, nullptr, nullptr);
    plain->setTitleString("ignored");
    EXPECT_EQ(plain->getTitleString(), "");
}

TEST_F(ZuControlButtonTest, ClickSoundFollowsTheSoundSwitchAndTheActionAlwaysRuns)
{
    struct Row {
        bool soundOn;
        std::size_t expectedPlays;
    };
    for (const Row& row : { Row { true, 1 }, Row { false, 0 } }) {
        SCOPED_TRACE(row.soundOn ? "sound on" : "sound off");
        Player::shareInstance()->isSoundOn = row.soundOn;
        // The engine keeps its list of played effects between passes, so the list is emptied
        // before each one.
        stage::AudioEngine::getInstance()->clearPlayedEffects();
        ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_back_normal.png",
                                                                                   nullptr, nullptr, nullptr);
        button->setPosition(200, 200);
        int clicks = 0;
        // The handler holds clicks by reference, so the button has to leave the scene before the
        // pass ends and the counter goes away.
        button->addHandler(stage::ControlEvent::TouchUpInside, [&](stage::Ref*, stage::ControlEvent) { ++clicks; });
        button->addPlayEffect("button_click.mp3");
        scene->addChild(button);
        frame();
        EXPECT_TRUE(driver.tap(button));
        EXPECT_EQ(clicks, 1);
        const auto& played = stage::AudioEngine::getInstance()->getPlayedEffects();
        ASSERT_EQ(played.size(), row.expectedPlays);
        if (!played.empty()) {
            EXPECT_EQ(played.front().fileName, "button_click.mp3");
            EXPECT_FALSE(played.front().fullPath.empty()) << "the sound file is found";
        }

        button->removePlayEffect();
        EXPECT_TRUE(driver.tap(button));
        EXPECT_EQ(clicks, 2);
        // The list has not been cleared since the first tap, so an unchanged total, 1 with sound
        // on and 0 with it off, proves that the second tap was silent while the handler still ran.
        EXPECT_EQ(stage::AudioEngine::getInstance()->getPlayedEffects().size(), row.expectedPlays)
            << "no sound once removed";
        button->removeFromParent();
    }
}

} // namespace
