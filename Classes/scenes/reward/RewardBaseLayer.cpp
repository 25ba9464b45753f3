/*
 * Provides the common frame of the reward layers: a dimmed screen, an optional banner and three
 * buttons built from one table. Taps reach virtual handlers for confirm and share, which are empty
 * here and overridden by the derived layers, while free coins is handled here for all of them. A
 * derived layer switches the buttons off before it posts to the feed, and the post's answer
 * arrives in onFBPostConfirm, which switches them on again.
 */
#include "scenes/reward/RewardBaseLayer.h"

#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/OfferWallUtils.h"
#include "frame/VponUtils.h"
#include "model/Player.h"
#include "scenes/reward/FeedPost.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"

namespace {

constexpr const char* kClickSound = "button_click.mp3";

} // namespace

bool RewardBaseLayer::initWithNamePrefix(const std::string& namePrefix)
{
    if (!initWithColor(stage::Color4B { 0, 0, 0, 200 }))
        return false;
    if (NetworkStatusCheckerUtils::isNetworkAvailable() && !Player::shareInstance()->isPremiumUser)
        VponUtils::showAdMobBannerAd();

    // One row per button. The member pointers let a single loop both store the button in its field
    // and connect its handler; the position lambdas capture nothing, so they convert to plain
    // function pointers.
    struct ButtonRow {
        const char* name;
        const char* normalPicture;
        const char* pressedPicture;
        ZuControlButton* RewardBaseLayer::*field;
        stage::Vec2 (*position)(stage::Size visible);
        void (RewardBaseLayer::*handler)(stage::Ref*, stage::ControlEvent);
    };
    const ButtonRow rows[] = {
        { "FreeCoinButton", "button_free_coin_normal.png", "button_free_coin_pressed.png",
          &RewardBaseLayer::freeCoinButton,
          [](stage::Size v) {
              return stage::Vec2 { v.width / 2, 360 };
          },
          &RewardBaseLayer::onFreeCoinButtonClicked },
        { "ConfirmButton", "button_confirm_normal.png", "button_confirm_pressed.png", &RewardBaseLayer::confirmButton,
          [](stage::Size v) {
              // Confirm and share mirror each other about the centre: on a screen 640 wide they
              // stand at 175 and 465, each 145 from the middle.
              return stage::Vec2 { v.width / 4 + 15, 230 };
          },
          &RewardBaseLayer::onConfirmButtonClicked },
        { "ShareButton", "button_fb_share_normal.png", "button_fb_share_pressed.png", &RewardBaseLayer::shareButton,
          [](stage::Size v) {
              return stage::Vec2 { 3 * v.width / 4 - 15, 230 };
          },
          &RewardBaseLayer::onShareToFbButtonCliked },
    };
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    for (const ButtonRow& row : rows) {
        ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(nullptr, row.normalPicture, nullptr,
                                                                                   row.pressedPicture, nullptr);
        // A missing picture costs that one button; its field stays null, which setAllButtonEnabled
        // allows for.
        if (!button)
            continue;
        button->addPlayEffect(kClickSound);
        button->setPosition(row.position(visible));
        button->setName(namePrefix + row.name);
        // Through the member pointer, so that the layer's own handlers run.
        button->addTargetWithActionForControlEvents(this, row.handler, stage::ControlEvent::TouchUpInside);
        this->*row.field = button;
        addChild(button);
    }
    return true;
}

void RewardBaseLayer::setAllButtonEnabled(bool enabled)
{
    buttonsEnabled = enabled;
    for (ZuControlButton* button : { freeCoinButton, confirmButton, shareButton }) {
        if (button)
            button->setEnabled(enabled);
    }
}

void RewardBaseLayer::onConfirmButtonClicked(stage::Ref*, stage::ControlEvent)
{
}

void RewardBaseLayer::onShareToFbButtonCliked(stage::Ref*, stage::ControlEvent)
{
}

void RewardBaseLayer::onFreeCoinButtonClicked(stage::Ref*, stage::ControlEvent)
{
    OfferWallUtils::showTapjoyOfferWall(Player::shareInstance()->uid.c_str());
}

void RewardBaseLayer::onFBPostConfirm(std::int32_t result, void* value)
{
    setAllButtonEnabled(true);
    // The cast is valid because `value` is either null or the address of the std::string that the
    // share handler gave to its callback.
    FeedPost::recordPost(result, static_cast<const std::string*>(value));
}
