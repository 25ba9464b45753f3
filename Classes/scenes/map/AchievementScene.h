#pragma once

#include "model/User.h"

#include "stage/Scene.h"

#include <vector>

class AchievementBackgroundLayer;
class AchievementButtonLayer;

// The scene shown after every fifth question: the share of players beaten, the questions done,
// and the friends who beat the player and who helped, each row sliding in from the left
// (AchievementBackgroundLayer); continue or post and continue below (AchievementButtonLayer).
// Main thread only.
class AchievementScene : public stage::Scene {
public:
    // Autoreleased; null when initialisation fails.
    static AchievementScene* create(const std::vector<User>& beaters, const std::vector<User>& helpers);

    AchievementBackgroundLayer* getBackgroundLayer() const { return backgroundLayer; }
    AchievementButtonLayer* getButtonLayer() const { return buttonLayer; }

protected:
    AchievementScene() = default;
    bool initWithUsers(const std::vector<User>& beaterList, const std::vector<User>& helperList);

private:
    std::vector<User> beaters;
    std::vector<User> helpers;
    AchievementBackgroundLayer* backgroundLayer = nullptr; // a child
    AchievementButtonLayer* buttonLayer = nullptr; // a child
};
