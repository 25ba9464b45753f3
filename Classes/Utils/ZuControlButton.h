#pragma once

#include "stage/ControlButton.h"

#include <string>

namespace stage {
class Label;
}

// The game's button: whole pictures (each drawn as one piece at its own size, never stretched by
// parts), an optional title label that the caller places, a selected state and a click sound.
// Main thread only.
class ZuControlButton : public stage::ControlButton {
public:
    // A button on `normalImageFile` with optional pictures for the selected, pressed (highlighted)
    // and disabled states; a state without a picture shows the normal one. `title` (may be null)
    // becomes a child of the button; it is not positioned here. Zoom on touch-down is off.
    // Autoreleased; null when the normal picture is not given ("normalImageFile must not be
    // NULL!!") or cannot be read.
    static ZuControlButton* createControlButtonForNon9Patch(stage::Label* title, const char* normalImageFile,
                                                            const char* selectedImageFile, const char* pressedImageFile,
                                                            const char* disabledImageFile);

    // Selected (true) or normal (false).
    void setSelected(bool selected) override;
    bool getSelected() const { return isSelected(); }

    stage::Label* getTitle() const { return title; }
    // The title label's text; empty text when the button has no title label.
    void setTitleString(const std::string& text);
    std::string getTitleString() const;

    // Plays `fileName` on every click while the profile's "isSoundOn" is true, in addition to the
    // screen's own handlers for the click.
    void addPlayEffect(const std::string& fileName);
    void removePlayEffect();
    const std::string& getPlayEffect() const { return playEffect; }

protected:
    ZuControlButton() = default;

private:
    bool initWithPictures(stage::Label* titleLabel, const char* normalImageFile, const char* selectedImageFile,
                          const char* pressedImageFile, const char* disabledImageFile);
    void onPlayEffectClicked(stage::Ref* sender, stage::ControlEvent event);

    stage::Label* title = nullptr; // a child of the button
    std::string playEffect;
};
