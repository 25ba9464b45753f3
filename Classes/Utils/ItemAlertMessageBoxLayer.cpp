/*
 * Extends the plain alert with a free-coins button and new backgrounds for its OK button.
 * initItemAlert lets the base build the alert first, then adds to the result, and a click on the
 * new button goes to the offer wall.
 */
#include "Utils/ItemAlertMessageBoxLayer.h"

#include "frame/OfferWallUtils.h"
#include "model/Player.h"
#include "Utils/ZuControlButton.h"

#include "stage/Label.h"
#include "stage/NineSliceSprite.h"

namespace {

// The OK button's title stays above the orange backgrounds set after it.
constexpr int kOkTitleZOrder = 10;

} // namespace

ItemAlertMessageBoxLayer* ItemAlertMessageBoxLayer::create(const std::string& title, const std::string& message)
{
    auto* layer = new ItemAlertMessageBoxLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initItemAlert(title, message));
}

bool ItemAlertMessageBoxLayer::initItemAlert(const std::string& titleText, const std::string& messageText)
{
    // Has to come first, because the code below relies on the size and the OK button of the alert.
    if (!initAlert(titleText, messageText))
        return false;
    setName("itemAlertDialog");
    freeCoinButton = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_free_coin_normal.png", nullptr,
                                                                      "button_free_coin_pressed.png", nullptr);
    if (freeCoinButton) {
        // The button is a child of the dialog and not of the bottom strip, so this is a screen
        // position: 80 points below the middle, or y = 320 on a screen 800 high.
        freeCoinButton->setPosition(size.width / 2, size.height / 2 - 80);
        freeCoinButton->setName("freeCoinButton");
        freeCoinButton->addTargetWithActionForControlEvents(this, &ItemAlertMessageBoxLayer::onFreeCoinButtonClicked,
                                                            stage::ControlEvent::TouchUpInside);
        addChild(freeCoinButton);
    }
    if (okButton) {
        struct StatePicture {
            const char* file;
            stage::ControlState state;
        };
        const StatePicture pictures[] = {
            { "button_item_message_box_normal.png", stage::ControlState::Normal },
            { "button_item_message_box_pressed.png", stage::ControlState::Highlighted },
        };
        for (const StatePicture& picture : pictures) {
            // A picture that fails to load is skipped, and the button keeps the background it had
            // for that state.
            if (stage::NineSliceSprite* sprite = stage::NineSliceSprite::create(picture.file))
                okButton->setBackgroundForState(sprite, picture.state);
        }
        if (stage::Label* caption = okButton->getTitle())
            caption->setZOrder(kOkTitleZOrder);
    }
    return true;
}

void ItemAlertMessageBoxLayer::onFreeCoinButtonClicked(stage::Ref*, stage::ControlEvent)
{
    // The player's id is read at the click, so a change made while the alert is open is taken into
    // account.
    OfferWallUtils::showTapjoyOfferWall(Player::shareInstance()->uid.c_str());
}
