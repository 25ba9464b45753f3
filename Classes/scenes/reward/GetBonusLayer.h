#pragma once

#include "scenes/reward/RewardBaseLayer.h"

// The daily bonus announcement that the top bar adds over its screen once the server has
// credited the day's 30 coins: "Congratulations!", "You are rewarded for daily login", the coin
// with "x 30", and confirm ("bonusConfirmButton": closes it), share ("bonusShareButton": invites
// friends through the feed) and free coins ("bonusFreeCoinButton"). Main thread only.
class GetBonusLayer : public RewardBaseLayer {
public:
    static constexpr int kBonusCoins = 30;

    // Autoreleased; null when initialisation fails.
    static GetBonusLayer* create();
    bool init() override;

    // The interstitial for players without premium; the screen beneath gets its buttons back.
    void onConfirmButtonClicked(stage::Ref* sender, stage::ControlEvent event) override;
    void onShareToFbButtonCliked(stage::Ref* sender, stage::ControlEvent event) override;

    // Logs "getDailyLoginReward" with "player_coins", the profile's coins.
    void recordAnalyticData();

protected:
    GetBonusLayer() = default;
};
