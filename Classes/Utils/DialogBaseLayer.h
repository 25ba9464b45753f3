#pragma once

#include "Utils/ZuLayerColor.h"

#include "stage/ControlButton.h"
#include "stage/Geometry.h"

#include <string>

namespace stage {
class Label;
class Sprite;
} // namespace stage
class ZuControlButton;

// The base of every modal box: black at alpha 200 over the screen and a three-piece box (top strip
// with the title, content panel at a quarter of the screen height, bottom strip carrying the
// buttons). A dialog is added as a child of a ZuLayerColor screen layer, its parent, which has
// disabled its own buttons: that, not the dialog, is what makes it modal. Closing it
// (`dismissDialog`, also the back key) enables the parent's buttons again and removes it.
// Main thread only.
class DialogBaseLayer : public ZuLayerColor {
public:
    // The content panel; scaled vertically to a quarter of the visible height.
    virtual void addDialogBackground();
    // The top strip sitting on the panel, with the title label centred in it.
    virtual void addDialogTop();
    // The bottom strip hanging below the panel.
    virtual void addDialogBottom();
    // Subclasses add their buttons to the bottom strip; nothing here.
    virtual void addDialogButton();
    // The title label: `title` in "Thonburi" 50.
    virtual stage::Label* createLabelTitle();
    // A button captioned `caption` ("Thonburi" 32, centred), calling `handler` of `target` on a
    // click. An empty picture name gives the default message-box pictures for both states.
    virtual ZuControlButton* createButton(const std::string& caption, stage::Ref* target, stage::SEL_CONTROL handler,
                                          const std::string& normalPicture, const std::string& pressedPicture);
    // Enables the parent's buttons and removes the dialog from its parent.
    virtual void dismissDialog();

    // The same, for a member of the dialog's own class.
    template <typename T>
    ZuControlButton* createButton(const std::string& caption, T* target,
                                  void (T::*handler)(stage::Ref*, stage::ControlEvent),
                                  const std::string& normalPicture = {}, const std::string& pressedPicture = {})
    {
        return createButton(caption, static_cast<stage::Ref*>(target), static_cast<stage::SEL_CONTROL>(handler),
                            normalPicture, pressedPicture);
    }

    // Button handler form of dismissDialog.
    void onDismissButtonClicked(stage::Ref* sender, stage::ControlEvent event);

    // The back key closes the dialog (its Cancel, or the OK of a one-button alert).
    void keyBackClicked() override;
    // The desktop's Enter presses the default button.
    void keyEnterClicked() override;

    // The button the desktop's Enter key presses: the dialog's OK. None for a dialog without one.
    ZuControlButton* getDefaultButton() const { return defaultButton; }
    // Clicks the default button as the player would; false when there is none or it is disabled.
    bool pressDefaultButton();

    const std::string& getTitle() const { return title; }
    stage::Sprite* getTopSprite() const { return topSprite; }
    stage::Sprite* getContentSprite() const { return contentSprite; }
    stage::Sprite* getBottomSprite() const { return bottomSprite; }
    float getContentHeight() const { return contentHeight; }

    static constexpr const char* kDefaultNormalPicture = "button_message_box_normal.png";
    static constexpr const char* kDefaultPressedPicture = "button_message_box_pressed.png";

protected:
    DialogBaseLayer() = default;

    // Called by each subclass's creator after it has set its fields; false only when the colour
    // layer fails.
    bool initDialog();

    // The message of the alert and the confirm box: "Thonburi" 32, black, centred in a box of
    // (content picture width - 40) x (visible height / 4), at the screen centre.
    stage::Label* createMessageLabel(const std::string& message) const;
    // Places `button` on the bottom strip at (x, y) in the strip's coordinates and names it.
    void addButtonToBottom(ZuControlButton* button, stage::Vec2 position, const char* name);
    // The bottom strip's two button places: (w/3 - 25, h/2) and (2w/3 + 25, h/2).
    stage::Vec2 leftButtonPosition() const;
    stage::Vec2 rightButtonPosition() const;
    stage::Vec2 centreButtonPosition() const;

    stage::Size size;
    std::string title;
    float contentHeight = 0;
    // Children of the dialog; the buttons are children of the bottom strip.
    stage::Sprite* topSprite = nullptr;
    stage::Sprite* contentSprite = nullptr;
    stage::Sprite* bottomSprite = nullptr;
    // A child of the bottom strip, set by the subclass that adds it.
    ZuControlButton* defaultButton = nullptr;
};
