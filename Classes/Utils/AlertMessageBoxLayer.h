#pragma once

#include "Utils/DialogBaseLayer.h"

#include <string>
#include <vector>

// A message with one "OK" button ("dialogOkButton") centred on the bottom strip; OK and the back
// key close it.
class AlertMessageBoxLayer : public DialogBaseLayer {
public:
    // Autoreleased; null when initialisation fails.
    static AlertMessageBoxLayer* create(const std::string& title, const std::string& message);

    void addDialogButton() override;

    const std::string& getMessage() const { return message; }
    ZuControlButton* getOkButton() const { return okButton; }

    // Set on the alerts of the common error handler, so that a screen shows one of them at a time.
    void markAsErrorAlert() { errorAlert = true; }
    bool isErrorAlert() const { return errorAlert; }
    // An error alert also stands for the one `layer` would have shown for a failure heard at the
    // same time: closing it hands that layer its buttons back too, as its own alert would have.
    void alsoHandBackTo(ZuLayerColor* layer);

    // Closes the alert, enabling its parent's buttons and those of the layers it stands for.
    void dismissDialog() override;

protected:
    AlertMessageBoxLayer() = default;
    bool initAlert(const std::string& titleText, const std::string& messageText);

    std::string message;
    ZuControlButton* okButton = nullptr; // a child of the bottom strip
    bool errorAlert = false;
    std::vector<stage::WeakPtr<ZuLayerColor>> handedBackTo;
};
