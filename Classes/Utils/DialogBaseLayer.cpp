/*
 * Builds a modal box from three stacked pictures over a dimmed layer, and handles closing it and
 * pressing its default button. initDialog runs the build steps in a fixed order: the panel comes
 * first, because both strips take their place from its centre and scaled height, and the buttons
 * come last, because they go on the bottom strip. The steps are virtual, so a subclass can replace
 * one and keep the order. A picture that fails to load leaves its sprite null, and the later steps
 * and the position helpers check for that. The back key leads to dismissDialog, while Enter goes
 * through the default button's own handler.
 */
#include "Utils/DialogBaseLayer.h"

#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/Sprite.h"

bool DialogBaseLayer::initDialog()
{
    if (!initWithColor(stage::Color4B { 0, 0, 0, 200 }))
        return false;
    setKeypadEnabled(true);
    // Must be set before the build steps, which compute their positions from it.
    size = stage::Director::getInstance().getVisibleSize();
    addDialogBackground();
    addDialogTop();
    addDialogBottom();
    addDialogButton();
    return true;
}

void DialogBaseLayer::addDialogBackground()
{
    contentSprite = stage::Sprite::create("view_message_box_content.png");
    if (!contentSprite)
        return;
    float pictureHeight = contentSprite->getContentSize().height;
    // The scale is the wanted height over the picture's own: on a screen 800 high, a picture 100
    // high gets 800 / 4 / 100 = 2. The check above prevents a division by zero.
    if (pictureHeight > 0)
        contentSprite->setScaleY(size.height / 4 / pictureHeight);
    contentSprite->setPosition(size.width / 2, size.height / 2);
    contentSprite->setName("dialogContent");
    addChild(contentSprite);
}

void DialogBaseLayer::addDialogTop()
{
    float centreY = size.height / 2;
    if (contentSprite) {
        // The content size does not include the scale, so the two are multiplied to get the height
        // on screen. addDialogBottom reads the result, so this step has to run before it. Without
        // a panel the height stays 0 and the strips meet at the middle of the screen.
        contentHeight = contentSprite->getContentSize().height * contentSprite->getScaleY();
        centreY = contentSprite->getPositionY();
    }
    topSprite = stage::Sprite::create("view_message_box_top.png");
    if (!topSprite)
        return;
    // Anchored at its bottom edge, so the strip stands on the panel: with the centre at 400 and a
    // panel 200 high, that edge lies at 500.
    topSprite->setAnchorPoint({ 0.5f, 0 });
    topSprite->setPosition(size.width / 2, centreY + contentHeight / 2);
    topSprite->setName("dialogTop");
    if (stage::Label* label = createLabelTitle()) {
        stage::Size strip = topSprite->getContentSize();
        label->setPosition(strip.width / 2, strip.height / 2);
        label->setName("dialogTitle");
        topSprite->addChild(label);
    }
    addChild(topSprite);
}

void DialogBaseLayer::addDialogBottom()
{
    float centreY = contentSprite ? contentSprite->getPositionY() : size.height / 2;
    bottomSprite = stage::Sprite::create("view_message_box_bottom.png");
    if (!bottomSprite)
        return;
    // Anchored at its top edge, which meets the panel's lower edge: 400 - 200 / 2 = 300 for the
    // same panel.
    bottomSprite->setAnchorPoint({ 0.5f, 1 });
    bottomSprite->setPosition(size.width / 2, centreY - contentHeight / 2);
    bottomSprite->setName("dialogBottom");
    addChild(bottomSprite);
}

void DialogBaseLayer::addDialogButton()
{
}

stage::Label* DialogBaseLayer::createLabelTitle()
{
    // Reads the title while the top strip is being built, so a subclass has to set it before
    // calling initDialog.
    return stage::Label::create(title, "Thonburi", 50);
}

ZuControlButton* DialogBaseLayer::createButton(const std::string& caption, stage::Ref* target,
                                               stage::SEL_CONTROL handler, const std::string& normalPicture,
                                               const std::string& pressedPicture)
{
    std::string normal = normalPicture;
    std::string pressed = pressedPicture;
    // One missing name replaces both, so a custom picture is not paired with a default one.
    if (normal.empty() || pressed.empty()) {
        normal = kDefaultNormalPicture;
        pressed = kDefaultPressedPicture;
    }
    stage::Label* label = stage::Label::create(caption, "Thonburi", 32);
    ZuControlButton* button
        = ZuControlButton::createControlButtonForNon9Patch(label, normal.c_str(), nullptr, pressed.c_str(), nullptr);
    if (!button)
        return nullptr;
    if (target && handler)
        button->addTargetWithActionForControlEvents(target, handler, stage::ControlEvent::TouchUpInside);
    // The label can be centred only now, since the box size comes from the finished button.
    stage::Size box = button->getPreferredSize();
    label->setPosition(box.width / 2, box.height / 2);
    return button;
}

void DialogBaseLayer::dismissDialog()
{
    // Removal from the parent can drop the last reference, so this one keeps the dialog alive
    // until the method returns.
    stage::RefPtr<DialogBaseLayer> protector(this);
    // Has to come before the removal, after which the parent can no longer be reached. A parent of
    // another type is skipped, and a second call finds no parent and does nothing.
    if (auto* parentLayer = dynamic_cast<ZuLayerColor*>(getParent()))
        parentLayer->setAllButtonEnabled(true);
    if (getParent())
        removeFromParent();
}

bool DialogBaseLayer::pressDefaultButton()
{
    // A button that was created but is attached to nothing counts as no default button.
    if (!defaultButton || !defaultButton->isEnabled() || !defaultButton->getParent())
        return false;
    // The click handler may close the dialog, so it is held until the call has returned.
    stage::RefPtr<DialogBaseLayer> protector(this);
    defaultButton->sendActionsForControlEvents(stage::ControlEvent::TouchUpInside);
    return true;
}

void DialogBaseLayer::keyBackClicked()
{
    dismissDialog();
}

void DialogBaseLayer::keyEnterClicked()
{
    pressDefaultButton();
}

void DialogBaseLayer::onDismissButtonClicked(stage::Ref*, stage::ControlEvent)
{
    dismissDialog();
}

stage::Label* DialogBaseLayer::createMessageLabel(const std::string& message) const
{
    float pictureWidth = contentSprite ? contentSprite->getContentSize().width : size.width;
    stage::Label* label = stage::Label::create(message, "Thonburi", 32, { pictureWidth - 40, size.height / 4 },
                                               stage::TextHAlignment::Center, stage::TextVAlignment::Center);
    label->setColor(stage::Color3B { 0, 0, 0 });
    label->setPosition(size.width / 2, size.height / 2);
    label->setName("dialogMessage");
    return label;
}

void DialogBaseLayer::addButtonToBottom(ZuControlButton* button, stage::Vec2 position, const char* name)
{
    if (!button || !bottomSprite)
        return;
    button->setPosition(position);
    button->setName(name);
    bottomSprite->addChild(button);
}

stage::Vec2 DialogBaseLayer::leftButtonPosition() const
{
    stage::Size strip = bottomSprite ? bottomSprite->getContentSize() : stage::Size {};
    // On a strip 600 wide the left place is 200 - 25 = 175 and the right one 400 + 25 = 425, both
    // 125 from the middle.
    return { strip.width / 3 - 25, strip.height / 2 };
}

stage::Vec2 DialogBaseLayer::rightButtonPosition() const
{
    stage::Size strip = bottomSprite ? bottomSprite->getContentSize() : stage::Size {};
    return { 2 * strip.width / 3 + 25, strip.height / 2 };
}

stage::Vec2 DialogBaseLayer::centreButtonPosition() const
{
    stage::Size strip = bottomSprite ? bottomSprite->getContentSize() : stage::Size {};
    return { strip.width / 2, strip.height / 2 };
}
