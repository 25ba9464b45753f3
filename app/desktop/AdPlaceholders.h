#pragma once

#include "stage/Ref.h"
#include "stage/TouchDispatcher.h"

#include <functional>

namespace stage {
class Node;
class LayerColor;
} // namespace stage

namespace desktop {

// What the desktop shows where the phone shows advertisements: a grey strip along the bottom
// of the screen for the banner and a dark full-screen card for the interstitial, both drawn above
// whatever scene runs (the director's overlay). While the card is up it takes every touch; a tap
// closes it and reports the closing. Nodes carry stable names ("adBanner", "adInterstitial").
// Main thread only.
class AdPlaceholders : private stage::TargetedTouchDelegate {
public:
    // `onInterstitialClosed` runs once for each card a tap closes.
    explicit AdPlaceholders(std::function<void()> onInterstitialClosed);
    ~AdPlaceholders() override;
    AdPlaceholders(const AdPlaceholders&) = delete;
    AdPlaceholders& operator=(const AdPlaceholders&) = delete;

    void showBanner(bool shown);
    void showInterstitial();
    // The card goes away without reporting anything (its closing is reported elsewhere).
    void hideInterstitial();
    bool bannerShown() const;
    bool interstitialShown() const;

    // The touches go first to the card: a lower number than any receiver of the game.
    static constexpr int kTouchPriority = -100000;

private:
    bool onTouchBegan(stage::Touch* touch) override;
    void onTouchEnded(stage::Touch* touch) override;
    // Lays the placeholders out on the current screen size.
    void layout();

    std::function<void()> closed;
    stage::RefPtr<stage::Node> root;
    stage::LayerColor* banner = nullptr;
    stage::LayerColor* interstitial = nullptr;
    stage::Node* bannerText = nullptr;
    stage::Node* interstitialText = nullptr;
    stage::Node* closeText = nullptr;
};

} // namespace desktop
