/*
 * Asks a question with two answers: OK calls a handler supplied by the creator, and Cancel goes to
 * the base's dismissal. initConfirm() stores the handler and target before initDialog(), so that
 * they are set by the time addDialogButton() wires them to OK.
 */
#include "Utils/ConfirmCancelMessageBoxLayer.h"

#include "Utils/ZuControlButton.h"

#include "stage/Label.h"

ConfirmCancelMessageBoxLayer* ConfirmCancelMessageBoxLayer::create(const std::string& message,
                                                                   stage::SEL_CONTROL handler, stage::Ref* target)
{
    auto* layer = new ConfirmCancelMessageBoxLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initConfirm(message, handler, target));
}

bool ConfirmCancelMessageBoxLayer::initConfirm(const std::string& messageText, stage::SEL_CONTROL okHandler,
                                               stage::Ref* okTarget)
{
    title = "System";
    message = messageText;
    handler = okHandler;
    // Kept as a plain pointer, so the target has to live for as long as OK can be pressed.
    target = okTarget;
    if (!initDialog())
        return false;
    setName("confirmDialog");
    addChild(createMessageLabel(message));
    return true;
}

void ConfirmCancelMessageBoxLayer::addDialogButton()
{
    // OK is the default button and goes to the outside target, not to this box, so pressing it
    // closes nothing by itself.
    defaultButton = DialogBaseLayer::createButton("OK", target, handler, {}, {});
    addButtonToBottom(defaultButton, leftButtonPosition(), "dialogOkButton");
    addButtonToBottom(
        createButton("Cancel", static_cast<DialogBaseLayer*>(this), &DialogBaseLayer::onDismissButtonClicked),
        rightButtonPosition(), "dialogCancelButton");
}
