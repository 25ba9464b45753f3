#pragma once

#include "Utils/DialogBaseLayer.h"

#include <string>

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

protected:
    AlertMessageBoxLayer() = default;
    bool initAlert(const std::string& titleText, const std::string& messageText);

    std::string message;
    ZuControlButton* okButton = nullptr; // a child of the bottom strip
    bool errorAlert = false;
};
