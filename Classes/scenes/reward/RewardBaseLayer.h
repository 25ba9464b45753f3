#pragma once

#include "Utils/ZuLayerColor.h"

#include "stage/ControlButton.h"

#include <cstdint>
#include <string>

class ZuControlButton;

// The frame of the layers that hand the player coins: a dimmed screen, the banner advertisement
// while it is shown, and three buttons: free coins (the offer wall), confirm and share, whose
// handlers the layers give. The buttons are named after the layer: PREFIX + "FreeCoinButton",
// "ConfirmButton", "ShareButton". Main thread only.
class RewardBaseLayer : public ZuLayerColor {
public:
    void setAllButtonEnabled(bool enabled) override;

    // Nothing here.
    virtual void onConfirmButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    virtual void onShareToFbButtonCliked(stage::Ref* sender, stage::ControlEvent event);
    // The offer wall for the profile's "uid".
    void onFreeCoinButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    // The host's answer to a post carrying `value` (the answer text, or none): the buttons come
    // back; a made post with an answer is logged.
    void onFBPostConfirm(std::int32_t result, void* value);

    ZuControlButton* getFreeCoinButton() const { return freeCoinButton; }
    ZuControlButton* getConfirmButton() const { return confirmButton; }
    ZuControlButton* getShareButton() const { return shareButton; }
    bool areButtonsEnabled() const { return buttonsEnabled; }

protected:
    RewardBaseLayer() = default;
    // Black at alpha 200 over the screen, the banner (with network, for players without premium)
    // and the three buttons named with `namePrefix`. False when the colour layer fails.
    bool initWithNamePrefix(const std::string& namePrefix);

    // Children of the layer; none when a picture is missing.
    ZuControlButton* freeCoinButton = nullptr;
    ZuControlButton* confirmButton = nullptr;
    ZuControlButton* shareButton = nullptr;

private:
    bool buttonsEnabled = true;
};
