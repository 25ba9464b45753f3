/*
 * Shows the daily bonus over another screen and handles its confirm and share buttons. The base
 * layer supplies the dimming, the banner and the three buttons; this class adds the texts and the
 * coin, then logs the profile's coins. The amount is display only, as nothing here changes the
 * player's coins. Both handlers take the banner down first; confirm then closes the layer, while
 * share leaves it open and waits for the post's answer.
 */
#include "scenes/reward/GetBonusLayer.h"

#include "frame/GamePages.h"
#include "frame/VponUtils.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "scenes/reward/FeedPost.h"
#include "Utils/LabelFitting.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/Sprite.h"

namespace {

constexpr const char* kFont = "Thonburi";
// Room kept free at each side of the screen for the longer line.
constexpr float kSideMargin = 20;

} // namespace

GetBonusLayer* GetBonusLayer::create()
{
    auto* layer = new GetBonusLayer();
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

bool GetBonusLayer::init()
{
    if (!initWithNamePrefix("bonus"))
        return false;
    setName("bonusLayer");
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();

    stage::Label* title = stage::Label::create("Congratulations!", kFont, 75);
    title->setPosition(visible.width / 2, visible.height - 230);
    title->setName("bonusTitleLabel");
    stage::Label* reason = stage::Label::create("You are rewarded for daily login", kFont, 40);
    reason->setPosition(visible.width / 2, visible.height - 330);
    reason->setName("bonusReasonLabel");
    // On a narrow screen the line is drawn smaller rather than past its edges.
    for (stage::Label* label : { title, reason })
        shrinkLabelToWidth(label, visible.width - 2 * kSideMargin);
    addChild(title);
    addChild(reason);

    if (stage::Sprite* coin = stage::Sprite::create("view_coin.png")) {
        coin->setPosition(visible.width / 2, visible.height / 2);
        coin->setScale(1.5f);
        coin->setName("bonusCoin");
        // The label is a child of the coin, so its place is in the coin's unscaled space: the gap
        // of 20 appears as 30 on screen at scale 1.5.
        const stage::Size own = coin->getContentSize();
        stage::Label* amount = stage::Label::create("x " + std::to_string(kBonusCoins), kFont, 50);
        amount->setAnchorPoint({ 0, 0.5f });
        amount->setPosition(own.width + 20, own.height / 2);
        amount->setName("bonusAmountLabel");
        coin->addChild(amount);
        addChild(coin);
    }
    recordAnalyticData();
    return true;
}

void GetBonusLayer::recordAnalyticData()
{
    host::AnalyticsRecorder::shared().logEvent("getDailyLoginReward",
                                               { { "player_coins", std::int64_t(Player::shareInstance()->coins) } });
}

void GetBonusLayer::onConfirmButtonClicked(stage::Ref*, stage::ControlEvent)
{
    VponUtils::removeAdMobBannerAd();
    if (!Player::shareInstance()->isPremiumUser)
        VponUtils::showAdMobInterstitialAd();
    // Kept alive while it leaves its parent.
    stage::RefPtr<GetBonusLayer> protector(this);
    // The parent is the screen under the bonus. It is read before removeFromParent, after which
    // there would be no parent to give the buttons back to.
    if (auto* screen = dynamic_cast<ZuLayerColor*>(getParent()))
        screen->setAllButtonEnabled(true);
    removeFromParent();
}

void GetBonusLayer::onShareToFbButtonCliked(stage::Ref*, stage::ControlEvent)
{
    VponUtils::removeAdMobBannerAd();
    // Switched off before the post so that a second tap cannot start another one; onFBPostConfirm
    // in the base layer switches them on again.
    setAllButtonEnabled(false);
    if (!FeedPost::readyToPost(this, "RewardLayer"))
        return;
    auto* callback = new FeedPost::PostCallback<RewardBaseLayer>(this, &RewardBaseLayer::onFBPostConfirm);
    FeedPost::post(callback, callback->value(), GamePages::sharePicture("fb_img/view_package"),
                   "You receive 30 gold for the first login everyday! Get free gold now!");
}
