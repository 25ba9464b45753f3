#pragma once

#include "Utils/DialogBaseLayer.h"

// "Help & Info": the version ("versionLabel"), the player's id ("userIdLabel") and four page
// links ("fanPageButton", "termsButton", "rewardDetailButton", "helpSupportButton") on a panel
// 420 high, and one "OK" ("dialogOkButton"). The links open their page through the host and
// leave the box open. The fan page's timed event runs from the tap until the box leaves the screen
// (the time the player spent on the page the box sent them to).
class AboutMessageBoxLayer : public DialogBaseLayer {
public:
    // Autoreleased; null when initialisation fails.
    static AboutMessageBoxLayer* create();

    // The panel 420 high instead of a quarter of the screen.
    void addDialogBackground() override;
    void addDialogButton() override;

    void onFanPageButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onTermsButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onRewardDetailButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onHelpSupportButtonClicked(stage::Ref* sender, stage::ControlEvent event);

    static constexpr float kPanelHeight = 420;

    void onExit() override;

protected:
    AboutMessageBoxLayer() = default;

private:
    bool initAbout();
    void addContent();

    bool fanPageEventRunning = false;
};
