#pragma once

#include "Utils/DialogBaseLayer.h"

#include "stage/TextField.h"

#include <string>

class StringCallbackBase;

// A one-line text entry ("dialogTextField", any UTF-8 text, Chinese included, through the stage's
// input method) with "OK" ("dialogOkButton") and "Cancel" ("dialogCancelButton"). Undimmed; it
// claims every touch that reaches it: one on the field opens the keyboard, anywhere else closes it.
// The text becomes the entered text when the keyboard closes over a non-empty field (a field the
// player emptied keeps the previous entry; OK over an open keyboard closes it first). OK hands the entered text to the callback and closes;
// Cancel and the back key only close.
class EditMessageBoxLayer : public DialogBaseLayer, public stage::TextFieldDelegate {
public:
    // `callback` (may be null) is not owned: the creator keeps it and must keep it alive while the
    // entry is open. Autoreleased; null when initialisation fails.
    static EditMessageBoxLayer* create(const std::string& title, StringCallbackBase* callback);

    // The title in "Thonburi" 20.
    stage::Label* createLabelTitle() override;
    void addDialogButton() override;

    void onOkButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onCancelButtonClicked(stage::Ref* sender, stage::ControlEvent event);

    bool onTouchBegan(stage::Touch* touch) override;

    bool onTextFieldAttachWithIME(stage::TextField* sender) override;
    bool onTextFieldDetachWithIME(stage::TextField* sender) override;
    bool onTextFieldInsertText(stage::TextField* sender, const std::string& text) override;
    bool onTextFieldDeleteBackward(stage::TextField* sender, const std::string& deleted) override;

    const std::string& getEnteredText() const { return enteredText; }
    stage::TextField* getTextField() const { return textField; }

    // Served before the dialog's own touch handling.
    static constexpr int kButtonTouchPriority = -100;

protected:
    EditMessageBoxLayer() = default;

private:
    bool initEdit(const std::string& titleText, StringCallbackBase* textCallback);

    StringCallbackBase* callback = nullptr;
    stage::TextField* textField = nullptr; // a child
    std::string enteredText;
    stage::Sprite* borderSprite = nullptr; // a child
};
