/*
 * Adds a text field and its border to the base dialog, opens the keyboard at once and hands the
 * entered text to the callback. Text gets into enteredText only through onTextFieldDetachWithIME,
 * so a touch outside the field and the OK button share one path: both detach the keyboard, and the
 * delegate method stores the text. OK then calls the callback and dismisses the dialog, while
 * Cancel dismisses it directly.
 */
#include "Utils/EditMessageBoxLayer.h"

#include "frame/Callbacks.h"
#include "Utils/ZuControlButton.h"

#include "stage/Label.h"
#include "stage/Sprite.h"

EditMessageBoxLayer* EditMessageBoxLayer::create(const std::string& title, StringCallbackBase* callback)
{
    auto* layer = new EditMessageBoxLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initEdit(title, callback));
}

bool EditMessageBoxLayer::initEdit(const std::string& titleText, StringCallbackBase* textCallback)
{
    // Set before initDialog, which creates the title label from it and also calls this class's
    // addDialogButton.
    title = titleText;
    callback = textCallback;
    if (!initDialog())
        return false;
    setName("editDialog");
    // Has to follow initDialog, which gives the layer its alpha of 200.
    setOpacity(0);
    setTouchMode(stage::TouchMode::OneByOne);
    setTouchEnabled(true);
    const stage::Vec2 centre { size.width / 2, size.height / 2 };

    borderSprite = stage::Sprite::create("view_edit_border.png");
    if (borderSprite) {
        borderSprite->setPosition(centre);
        borderSprite->setName("dialogTextBorder");
        addChild(borderSprite);
    }
    // With a panel picture 600 wide the field is 480 by 150. Unlike the border, the field is
    // required, and initialisation fails without it.
    float pictureWidth = contentSprite ? contentSprite->getContentSize().width : size.width;
    textField
        = stage::TextField::create("", "Thonburi", 30, { pictureWidth * 4 / 5, 150 }, stage::TextHAlignment::Left);
    if (!textField)
        return false;
    textField->setColor(stage::Color3B { 0, 0, 0 });
    textField->setPosition(centre);
    textField->setDelegate(this);
    textField->setName("dialogTextField");
    addChild(textField);
    // Comes after the delegate is set, so that the delegate is in place when the keyboard opens.
    textField->attachWithIME();
    return true;
}

stage::Label* EditMessageBoxLayer::createLabelTitle()
{
    return stage::Label::create(title, "Thonburi", 20);
}

void EditMessageBoxLayer::addDialogButton()
{
    struct ButtonRow {
        const char* caption;
        const char* name;
        stage::Vec2 position;
        void (EditMessageBoxLayer::*handler)(stage::Ref*, stage::ControlEvent);
    };
    const ButtonRow rows[] = {
        { "OK", "dialogOkButton", leftButtonPosition(), &EditMessageBoxLayer::onOkButtonClicked },
        { "Cancel", "dialogCancelButton", rightButtonPosition(), &EditMessageBoxLayer::onCancelButtonClicked },
    };
    for (const ButtonRow& row : rows) {
        ZuControlButton* button = createButton(row.caption, this, row.handler);
        if (!button)
            continue;
        // onTouchBegan claims each touch it gets, so the buttons have to be served first or they
        // would get no clicks.
        button->setTouchPriority(kButtonTouchPriority);
        addButtonToBottom(button, row.position, row.name);
        // The handler tells the rows apart, so Enter presses OK whatever the order of the rows.
        if (row.handler == &EditMessageBoxLayer::onOkButtonClicked)
            defaultButton = button;
    }
}

void EditMessageBoxLayer::onOkButtonClicked(stage::Ref*, stage::ControlEvent)
{
    // The callback runs unknown code and dismissDialog removes the layer, so the dialog is held
    // until both are done.
    stage::RefPtr<EditMessageBoxLayer> protector(this);
    // OK pressed over an open keyboard closes it first, so that the text typed counts as entered.
    if (textField && textField->isAttachedWithIME())
        textField->detachWithIME();
    // Called even when nothing was entered, in which case the callback gets an empty string.
    if (callback)
        (*callback)(enteredText);
    dismissDialog();
}

void EditMessageBoxLayer::onCancelButtonClicked(stage::Ref*, stage::ControlEvent)
{
    dismissDialog();
}

bool EditMessageBoxLayer::onTouchBegan(stage::Touch* touch)
{
    if (!textField)
        return true;
    // The field's position is in this layer's coordinates, so the touch is converted to them
    // first. The rectangle is built around the field's centre: 480 by 150 at (320, 400) covers x
    // from 80 to 560 and y from 325 to 475.
    stage::Vec2 point = convertToNodeSpace(touch->getLocation());
    stage::Size box = textField->getContentSize();
    stage::Vec2 at = textField->getPosition();
    stage::Rect fieldBox { at.x - box.width / 2, at.y - box.height / 2, box.width, box.height };
    if (fieldBox.containsPoint(point))
        textField->attachWithIME();
    else
        textField->detachWithIME();
    return true;
}

bool EditMessageBoxLayer::onTextFieldAttachWithIME(stage::TextField*)
{
    return true;
}

bool EditMessageBoxLayer::onTextFieldDetachWithIME(stage::TextField* sender)
{
    // Typing "Ann", closing the keyboard, clearing the field and closing it again leaves "Ann" as
    // the entry.
    if (sender && !sender->getString().empty())
        enteredText = sender->getString();
    return true;
}

bool EditMessageBoxLayer::onTextFieldInsertText(stage::TextField*, const std::string&)
{
    return true;
}

bool EditMessageBoxLayer::onTextFieldDeleteBackward(stage::TextField*, const std::string&)
{
    return true;
}
