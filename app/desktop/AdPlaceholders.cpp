#include "desktop/AdPlaceholders.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/LayerColor.h"
#include "stage/Node.h"

namespace desktop {

namespace {

// The phone's banner is 50 points high on a 320-point-wide screen: 100 here.
constexpr float kBannerHeight = 100;

stage::Label* caption(stage::Node* parent, const std::string& text, float size, const char* name)
{
    stage::Label* label = stage::Label::create(text, "Arial", size);
    label->setName(name);
    // Anchored at its centre, so layout() can place the text by its middle point.
    label->setAnchorPoint({ 0.5f, 0.5f });
    parent->addChild(label);
    return label;
}

} // namespace

AdPlaceholders::AdPlaceholders(std::function<void()> onInterstitialClosed)
    : closed(std::move(onInterstitialClosed))
    , root(stage::Node::create())
{
    root->setName("adPlaceholders");
    banner = stage::LayerColor::create({ 96, 96, 104, 255 });
    banner->setName("adBanner");
    bannerText = caption(banner, "Advertisement (banner)", 28, "adBannerText");
    banner->setVisible(false);
    root->addChild(banner);

    interstitial = stage::LayerColor::create({ 24, 24, 32, 255 });
    interstitial->setName("adInterstitial");
    interstitialText = caption(interstitial, "Advertisement", 48, "adInterstitialText");
    closeText = caption(interstitial, "Tap to close", 30, "adInterstitialClose");
    interstitial->setVisible(false);
    root->addChild(interstitial);

    layout();
    stage::Director::getInstance().setOverlay(root.get());
}

AdPlaceholders::~AdPlaceholders()
{
    stage::TouchDispatcher::getInstance().removeDelegate(this);
    stage::Director& director = stage::Director::getInstance();
    // Cleared only if it is still this tree, so an overlay set by someone else since then stays.
    if (director.getOverlay() == root.get())
        director.setOverlay(nullptr);
}

void AdPlaceholders::layout()
{
    // On a 640 by 960 screen the banner's text sits at (320, 50), and the card's two texts at
    // (320, 520) and (320, 440).
    stage::Size screen = stage::Director::getInstance().getWinSize();
    banner->setContentSize({ screen.width, kBannerHeight });
    banner->setPosition(0, 0);
    bannerText->setPosition(screen.width / 2, kBannerHeight / 2);
    interstitial->setContentSize(screen);
    interstitial->setPosition(0, 0);
    interstitialText->setPosition(screen.width / 2, screen.height / 2 + 40);
    closeText->setPosition(screen.width / 2, screen.height / 2 - 40);
}

void AdPlaceholders::showBanner(bool shown)
{
    layout();
    banner->setVisible(shown);
}

void AdPlaceholders::showInterstitial()
{
    layout();
    interstitial->setVisible(true);
    // Paired with the removal in hideInterstitial(). DesktopHost::showInterstitial() does not call
    // this while the card is up.
    stage::TouchDispatcher::getInstance().addTargetedDelegate(this, kTouchPriority, stage::Swallow::Yes);
}

void AdPlaceholders::hideInterstitial()
{
    interstitial->setVisible(false);
    stage::TouchDispatcher::getInstance().removeDelegate(this);
}

bool AdPlaceholders::bannerShown() const
{
    return banner->isVisible();
}

bool AdPlaceholders::interstitialShown() const
{
    return interstitial->isVisible();
}

bool AdPlaceholders::onTouchBegan(stage::Touch*)
{
    return interstitial->isVisible();
}

void AdPlaceholders::onTouchEnded(stage::Touch*)
{
    // With two fingers down, the first to lift closes the card; this keeps the second from
    // reporting the closing again.
    if (!interstitial->isVisible())
        return;
    // Hidden first, so the callback already finds the card down and may show another.
    hideInterstitial();
    if (closed)
        closed();
}

} // namespace desktop
