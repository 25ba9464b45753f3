#pragma once

#include "Utils/ButtonBaseLayer.h"

#include <cstdint>

// The game over scene's buttons under the shared top bar (with the bonus button), from H/4 + 90
// down in steps of 90: the last chapter ("gameOverExperienceButton": at "experienceLevel" it buys
// and opens the last chapter for 360 coins; at "gameOverLevel" it is shown used and does nothing),
// rating the game in the store ("gameOverAppGradeButton"), the fan page ("gameOverFanPageButton")
// and a post to the feed ("gameOverShareButton").
//
// Observes "USE_ITEM_BY_OPEN_CHAPTER_API_NAME" and "OPEN_CHAPTER_API_NAME" from initialisation
// to destruction. Main thread only.
class GameOverButtonLayer : public ButtonBaseLayer {
public:
    static constexpr int kLastChapterPrice = 360;

    // Autoreleased; null when initialisation fails.
    static GameOverButtonLayer* create();
    bool init() override;

    void onExperienceButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onAppGradeButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onFBFansLinkButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onShareToFbButtonCliked(stage::Ref* sender, stage::ControlEvent event);
    void onUseItemAPIComplete(stage::Ref* call);
    void onOpenChapterAPIComplete(stage::Ref* call);
    // The host's answer to the post carrying `value`, the answer of the player's question.
    void onFBPostConfirm(std::int32_t result, void* value);

    // The shared buttons and the four of this screen.
    void setAllButtonEnabled(bool enabled) override;
    // The common handler; "not enough coins" from the server also opens the offer wall.
    void onErrorHandle(stage::Ref* object) override;

    ZuControlButton* getExperienceButton() const { return experienceButton; }
    ZuControlButton* getAppGradeButton() const { return appGradeButton; }
    ZuControlButton* getFansLinkButton() const { return fansLinkButton; }
    ZuControlButton* getShareButton() const { return shareButton; }
    // The experience button buys the last chapter (false: it is shown used, or not at all).
    bool canBuyLastChapter() const { return buysLastChapter; }

protected:
    GameOverButtonLayer() = default;
    ~GameOverButtonLayer() override;

private:
    void addButtons();
    void openLastChapter();

    // Children of the layer; none when a picture is missing (the experience button also for a
    // level at neither limit).
    ZuControlButton* experienceButton = nullptr;
    ZuControlButton* appGradeButton = nullptr;
    ZuControlButton* fansLinkButton = nullptr;
    ZuControlButton* shareButton = nullptr;
    bool buysLastChapter = false;
    // This layer's purchase or opening of the last chapter is under way.
    bool purchasing = false;
};
