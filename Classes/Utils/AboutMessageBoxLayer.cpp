/*
 * Builds a help box: a version line, the player's id and a column of link buttons that open pages
 * by URL. create() runs initAbout(), which sets the title before initDialog() and adds the content
 * after it, because addContent() lays everything out from the size, contentHeight and
 * contentSprite held by the dialog base. A tap on the fan page link starts a timed analytics
 * event; fanPageEventRunning carries that fact to onExit(), which ends the event.
 */
#include "Utils/AboutMessageBoxLayer.h"

#include "frame/ClientVersion.h"
#include "frame/GamePages.h"
#include "frame/HostBridge.h"
#include "model/Player.h"
#include "Utils/ZuControlButton.h"

#include "host/AnalyticsRecorder.h"

#include "stage/Label.h"
#include "stage/Sprite.h"

#include <cstdio>

namespace {

const stage::Color3B kGrey { 128, 128, 128 };
// The height of the fan-page icon, at which the item icons are shown.
constexpr float kIconSize = 40;

stage::Label* greyLabel(const std::string& text)
{
    stage::Label* label = stage::Label::create(text, "Thonburi", 32);
    label->setColor(kGrey);
    return label;
}

} // namespace

AboutMessageBoxLayer* AboutMessageBoxLayer::create()
{
    auto* layer = new AboutMessageBoxLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initAbout());
}

bool AboutMessageBoxLayer::initAbout()
{
    title = "Help & Info";
    if (!initDialog())
        return false;
    setName("aboutDialog");
    addContent();
    return true;
}

// Stretches the base's panel picture to kPanelHeight, in height alone. A picture 210 high gets a
// vertical scale of 2. A missing picture is left alone, and a height of zero is skipped because it
// would be divided by.
void AboutMessageBoxLayer::addDialogBackground()
{
    DialogBaseLayer::addDialogBackground();
    if (!contentSprite)
        return;
    float pictureHeight = contentSprite->getContentSize().height;
    if (pictureHeight > 0)
        contentSprite->setScaleY(kPanelHeight / pictureHeight);
}

void AboutMessageBoxLayer::addContent()
{
    const float centreX = size.width / 2;
    // Without a panel picture the rows are laid out around the middle of the layer instead, so the
    // box still shows its content.
    const float centreY = contentSprite ? contentSprite->getPositionY() : size.height / 2;
    // The rows are placed in twelfths of this height. At 420 a twelfth is 35, so the version sits
    // at +175 from the centre, the id at +105 and the links at +35, -35, -105 and -175: six rows,
    // 70 apart.
    const float h = contentHeight;

    char version[64];
    // The prefix takes 16 characters, which leaves 47 for the version and one for the terminator;
    // snprintf cuts off anything longer.
    std::snprintf(version, sizeof version, "Version Number: %s", kClientVersion);
    stage::Label* versionLabel = greyLabel(version);
    versionLabel->setPosition(centreX, centreY + 5 * h / 12);
    versionLabel->setName("versionLabel");
    addChild(versionLabel);

    if (stage::Sprite* idBar = stage::Sprite::create("view_message_box_item_bg_normal.png")) {
        idBar->setPosition(centreX, centreY + h / 4);
        stage::Label* idLabel = greyLabel("User_id: " + Player::shareInstance()->uid);
        // The label is a child of the bar, so its position is in the bar's own coordinates: half
        // the bar's size is its middle. Without the bar picture the id isn't shown at all.
        stage::Size bar = idBar->getContentSize();
        idLabel->setPosition(bar.width / 2, bar.height / 2);
        idLabel->setName("userIdLabel");
        idBar->addChild(idLabel);
        addChild(idBar);
    }

    // The page links, top to bottom; y in twelfths of the panel height from its centre.
    struct Item {
        const char* name;
        const char* caption;
        const char* icon;
        float twelfths;
        // A pointer to member, so one loop can wire each button to its own handler on this layer.
        void (AboutMessageBoxLayer::*handler)(stage::Ref*, stage::ControlEvent);
    };
    const Item items[] = {
        { "fanPageButton", "Fan Page", "view_fb_icon.png", 1, &AboutMessageBoxLayer::onFanPageButtonClicked },
        { "termsButton", "Terms of Use", nullptr, -1, &AboutMessageBoxLayer::onTermsButtonClicked },
        { "rewardDetailButton", "Reward Detail", nullptr, -3, &AboutMessageBoxLayer::onRewardDetailButtonClicked },
        { "helpSupportButton", "Help and Support", "button_mail_normal.png", -5,
          &AboutMessageBoxLayer::onHelpSupportButtonClicked },
    };
    for (const Item& item : items) {
        ZuControlButton* button = createButton(item.caption, this, item.handler, "view_message_box_item_bg_normal.png",
                                               "view_message_box_item_bg_pressed.png");
        // Skipping a button leaves the others in place, since each y comes from the table and not
        // from a running offset.
        if (!button)
            continue;
        stage::Label* caption = button->getTitle();
        caption->setColor(kGrey);
        caption->setZOrder(1);
        if (item.icon) {
            if (stage::Sprite* icon = stage::Sprite::create(item.icon)) {
                // The mail picture is a whole button, larger than the item is high: it is shown at
                // the fan-page icon's size so that it stays on the item.
                float iconHeight = icon->getContentSize().height;
                // Icons are only ever shrunk: one 80 high gets a scale of 0.5, one 30 high keeps
                // its size.
                if (iconHeight > kIconSize)
                    icon->setScale(kIconSize / iconHeight);
                // With the anchor at the middle of the right edge, the position below is where the
                // icon ends: 10 to the left of the caption's text. For a caption centred at x 200
                // and 100 wide that is 200 - 50 - 10 = 140.
                icon->setAnchorPoint({ 1, 0.5f });
                stage::Vec2 at = caption->getPosition();
                icon->setPosition(at.x - caption->getContentSize().width / 2 - 10, at.y);
                icon->setName(std::string(item.name) + "Icon");
                button->addChild(icon, 1);
            }
        }
        button->setPosition(centreX, centreY + item.twelfths * h / 12);
        button->setName(item.name);
        addChild(button);
    }
}

void AboutMessageBoxLayer::addDialogButton()
{
    // The handler is a DialogBaseLayer member, so the cast gives the target the same class as the
    // handler.
    defaultButton = createButton("OK", static_cast<DialogBaseLayer*>(this), &DialogBaseLayer::onDismissButtonClicked);
    addButtonToBottom(defaultButton, centreButtonPosition(), "dialogOkButton");
}

void AboutMessageBoxLayer::onFanPageButtonClicked(stage::Ref*, stage::ControlEvent)
{
    host::AnalyticsRecorder::shared().logEvent("clickFanpageEvent", true);
    // Tells onExit() that there is an event to end; without it the end call would also go out for
    // boxes whose fan page link was never tapped.
    fanPageEventRunning = true;
    openUrl(GamePages::fanPage().c_str());
}

void AboutMessageBoxLayer::onExit()
{
    if (fanPageEventRunning) {
        // Cleared before the event is ended, so that another onExit() without a new tap doesn't
        // end it twice.
        fanPageEventRunning = false;
        host::AnalyticsRecorder::shared().endTimedEvent("clickFanpageEvent");
    }
    DialogBaseLayer::onExit();
}

void AboutMessageBoxLayer::onTermsButtonClicked(stage::Ref*, stage::ControlEvent)
{
    openUrl(GamePages::termsPage().c_str());
}

void AboutMessageBoxLayer::onRewardDetailButtonClicked(stage::Ref*, stage::ControlEvent)
{
    openUrl(GamePages::giftListPage(Player::shareInstance()->feedbackID).c_str());
}

void AboutMessageBoxLayer::onHelpSupportButtonClicked(stage::Ref*, stage::ControlEvent)
{
    openUrl(GamePages::feedbackPage(Player::shareInstance()->feedbackID, kClientVersion).c_str());
}
