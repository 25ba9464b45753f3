#pragma once

#include "scenes/reward/RewardBaseLayer.h"

#include <cstdint>

class UserStatusAPI;

// The reward over the question board once the player's current question is answered right:
// "Correct!!", how many players the player beats and the share of all players, the 3 coins, and
// confirm ("rewardConfirmButton"), share ("rewardShareButton") and free coins
// ("rewardFreeCoinButton"). Confirm pushes the next level to the server, refreshes the status and
// moves on: the next question, the new chapter, the achievement scene every fifth question or the
// game over scene. Without network the progress is kept locally and the game goes straight on.
//
// Observes "UPDATE_ACCOUNT_API_NAME" and "USER_STATUS_API_NAME" from initialisation to
// destruction. Main thread only.
class RewardLayer : public RewardBaseLayer {
public:
    // Where a confirmed reward leads.
    enum class Destination { NextQuestion, NewChapter, Achievement, GameOver };

    // Autoreleased; null when initialisation fails.
    static RewardLayer* create();
    bool init() override;

    void onConfirmButtonClicked(stage::Ref* sender, stage::ControlEvent event) override;
    void onShareToFbButtonCliked(stage::Ref* sender, stage::ControlEvent event) override;
    void onUpdateAccountAPIComplete(stage::Ref* call);
    void onUserStatusAPIComplete(stage::Ref* call);
    // The common handler; a failure of this layer's update or status call lets the player confirm
    // again once the alert is closed.
    void onErrorHandle(stage::Ref* object) override;

    // Logs "successLevel2Event" with "player_level", the profile's level.
    void recordAnalyticData();

    // The way on after the server has taken level `level` (the chapter state, the two limits and
    // the network as the profile and the network test give them).
    static Destination destinationOnline(int level, bool chapterOpened, int experienceLevel, bool networkAvailable);
    // The way on after level `level` was kept locally, without network.
    static Destination destinationOffline(int level, int experienceLevel, int gameOverLevel);

    bool isAccountUpdated() const { return accountUpdated; }

protected:
    RewardLayer() = default;
    ~RewardLayer() override;

private:
    void addLabels();
    void addReward();
    void confirmOffline(int nextLevel);
    // Replaces the scene by `destination` for level `level`; the achievement scene takes the
    // status call's lists.
    void moveOn(Destination destination, int level, const UserStatusAPI* status);

    // The account update of this layer has completed (its status call is awaited).
    bool accountUpdated = false;
    // This layer's account update is under way: only then is a completed update its own (the
    // session recovery's update, made when the network returns, is not a confirm).
    bool awaitingAccountUpdate = false;
};
