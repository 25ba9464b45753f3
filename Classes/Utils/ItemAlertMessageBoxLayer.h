#pragma once

#include "Utils/AlertMessageBoxLayer.h"

// The alert shown when the player has too few coins for an item: the alert, a free-coins button
// ("freeCoinButton") that opens the offer wall and leaves the alert open, and an orange OK.
class ItemAlertMessageBoxLayer : public AlertMessageBoxLayer {
public:
    // Autoreleased; null when initialisation fails.
    static ItemAlertMessageBoxLayer* create(const std::string& title, const std::string& message);

    void onFreeCoinButtonClicked(stage::Ref* sender, stage::ControlEvent event);

    ZuControlButton* getFreeCoinButton() const { return freeCoinButton; }

protected:
    ItemAlertMessageBoxLayer() = default;

private:
    bool initItemAlert(const std::string& titleText, const std::string& messageText);

    ZuControlButton* freeCoinButton = nullptr; // a child of the dialog
};
