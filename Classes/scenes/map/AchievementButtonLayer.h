#pragma once

#include "Utils/ButtonBaseLayer.h"

#include <cstdint>
#include <string>

class ZuControlButton;

// The buttons of the achievement scene over the shared top bar (no bonus button): post and
// continue ("achievementShareButton") and continue ("achievementContinueButton"). Continue shows
// the interstitial (unless the player is premium) and opens the next question; post signs in
// first when the player has no social token, and keeps the buttons disabled until the host has
// answered. Main thread only.
class AchievementButtonLayer : public ButtonBaseLayer {
public:
    // The user data of the post and the position of the sign-in dialog.
    static constexpr const char* kPostPosition = "AchievementStage";

    // Autoreleased; null when initialisation fails.
    static AchievementButtonLayer* create();

    void onContinueButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onShareToFbButtonCliked(stage::Ref* sender, stage::ControlEvent event);
    // The host's answer to the post; takes `data` (a std::string) over.
    void onFBPostComplete(std::int32_t code, void* data);
    // The base behaviour, then both buttons.
    void setAllButtonEnabled(bool enabled) override;

    // The post's message for a share `won` (0 to 1) of players beaten.
    static std::string postMessage(float won);
    // The post's picture: the chocolate box named by the current chapter's file, on the
    // share-picture server; empty when the file cannot be read.
    static std::string postPicture();

    ZuControlButton* getShareButton() const { return shareButton; }
    ZuControlButton* getContinueButton() const { return continueButton; }

protected:
    AchievementButtonLayer() = default;
    bool initButtons();

private:
    ZuControlButton* shareButton = nullptr; // children
    ZuControlButton* continueButton = nullptr;
};
