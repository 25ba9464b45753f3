/*
 * Shows a message with a single OK button and, on closing, also enables the buttons of other
 * layers registered with it. alsoHandBackTo() collects those layers and dismissDialog() works
 * through them. They are held weakly, so a layer destroyed while the alert is up is passed over.
 */
#include "Utils/AlertMessageBoxLayer.h"

#include "Utils/ZuControlButton.h"

#include "stage/Label.h"

AlertMessageBoxLayer* AlertMessageBoxLayer::create(const std::string& title, const std::string& message)
{
    auto* layer = new AlertMessageBoxLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initAlert(title, message));
}

bool AlertMessageBoxLayer::initAlert(const std::string& titleText, const std::string& messageText)
{
    title = titleText;
    message = messageText;
    if (!initDialog())
        return false;
    setName("alertDialog");
    addChild(createMessageLabel(message));
    return true;
}

void AlertMessageBoxLayer::addDialogButton()
{
    okButton = createButton("OK", static_cast<DialogBaseLayer*>(this), &DialogBaseLayer::onDismissButtonClicked);
    addButtonToBottom(okButton, centreButtonPosition(), "dialogOkButton");
    defaultButton = okButton;
}

void AlertMessageBoxLayer::alsoHandBackTo(ZuLayerColor* layer)
{
    // The parent is left out because the base's dismissal already gives it its buttons back.
    if (layer && layer != this && layer != getParent())
        handedBackTo.emplace_back(layer);
}

void AlertMessageBoxLayer::dismissDialog()
{
    // Keeps this object alive to the end of the function, even if the base's dismissal drops the
    // last other reference to it.
    stage::RefPtr<AlertMessageBoxLayer> protector(this);
    // The list is emptied before anything is closed, so a second dismissal finds no layers to
    // enable again.
    std::vector<stage::WeakPtr<ZuLayerColor>> layers = std::move(handedBackTo);
    handedBackTo.clear();
    DialogBaseLayer::dismissDialog();
    for (const stage::WeakPtr<ZuLayerColor>& layer : layers) {
        if (ZuLayerColor* live = layer.get())
            live->setAllButtonEnabled(true);
    }
}
