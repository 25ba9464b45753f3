#pragma once

#include "Utils/DialogBaseLayer.h"

#include <string>

// A question titled "System" with "OK" ("dialogOkButton") and "Cancel" ("dialogCancelButton").
// OK calls the target's handler and leaves the box open: the handler decides (and normally removes
// it). Cancel and the back key close it.
class ConfirmCancelMessageBoxLayer : public DialogBaseLayer {
public:
    // `handler` is a member of `target` (a Ref, usually the screen layer beneath); the target is not
    // retained. Autoreleased; null when initialisation fails.
    static ConfirmCancelMessageBoxLayer* create(const std::string& message, stage::SEL_CONTROL handler,
                                                stage::Ref* target);
    template <typename T>
    static ConfirmCancelMessageBoxLayer* create(const std::string& message,
                                                void (T::*handler)(stage::Ref*, stage::ControlEvent), T* target)
    {
        return create(message, static_cast<stage::SEL_CONTROL>(handler), static_cast<stage::Ref*>(target));
    }

    void addDialogButton() override;

    const std::string& getMessage() const { return message; }

protected:
    ConfirmCancelMessageBoxLayer() = default;

private:
    bool initConfirm(const std::string& messageText, stage::SEL_CONTROL okHandler, stage::Ref* okTarget);

    std::string message;
    stage::Ref* target = nullptr;
    stage::SEL_CONTROL handler = nullptr;
};
