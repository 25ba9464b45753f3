#pragma once

#include "scenes/login/SignInSteps.h"
#include "Utils/DialogBaseLayer.h"

#include <cstdint>
#include <string>

class BoolCallbackBase;

// "Login with facebook to reach more friends?" with OK and Cancel. OK hides the dialog and signs
// in through the host; with the token it runs its own sign-in chain (login with the token, user
// status, promotion state and pack list, the pack downloads under a loading overlay) and then
// opens the map. Unlike the title screen's chain it makes no account update and does not mark
// the installation as signed in.
//
// While the chain runs the dialog is invisible and takes no keys; when the chain ends without
// the map (the host gave no token, a call failed, a needed pack is missing, the server wants a
// newer client) the dialog goes away, hands the chain back through the status callback (true)
// and the screen beneath gets its buttons back once its own message is closed.
// Main thread only.
class FbMessageBoxLayer : public DialogBaseLayer {
public:
    static constexpr const char* kMessage = "Login with facebook to reach more friends?";

    // `position` names the screen it was opened from (the analytics parameter); `statusCallback`
    // (owned, may be null) hears false when the player confirms and true when the dialog is left
    // with the back key or the sign-in ends without the map. Autoreleased; null when
    // initialisation fails (the callback is deleted then).
    static FbMessageBoxLayer* create(const std::string& position, BoolCallbackBase* statusCallback);

    // OK ("fbLoginOkButton", the default button) and Cancel ("fbLoginCancelButton") on the
    // bottom strip.
    void addDialogButton() override;
    void onConfirmButtonClikced(stage::Ref* sender, stage::ControlEvent event);
    // The host's sign-in result; empty when the sign-in was refused or failed.
    void onGetFacebookToken(std::string token);
    // One frame after the token: analytics, the loading overlay and the login.
    void postFacebookToken(float dt);

    void onLoginAPIComplete(stage::Ref* call);
    void onUserStatusAPIComplete(stage::Ref* call);
    void onDownloadQuestionsFileComplete(stage::Ref* object);
    void onDownloadQuestionsFileFailed(stage::Ref* object);
    void onRetrieveQuestionDataComplete(stage::Ref* call);
    void onRetrievePromotionDataComplete(stage::Ref* call);

    void keyBackClicked() override;
    void onErrorHandle(stage::Ref* object) override;
    void onVersionErrorHandle() override;

    const std::string& getPosition() const { return position; }
    int32_t getPendingDownloads() const { return packs.pendingDownloads; }
    // OK has been pressed and the sign-in has not ended yet.
    bool isSigningIn() const { return signingIn; }

protected:
    FbMessageBoxLayer() = default;
    ~FbMessageBoxLayer() override;

private:
    bool initWith(const std::string& positionText, BoolCallbackBase* callback);
    void onPackRequestEnded(bool failed);
    // The sign-in ended without the map: the chain goes back to the creator and the dialog away;
    // the parent's buttons are enabled now only when the parent shows no message of its own.
    enum class ParentMessage { None, Shown };
    void endSignIn(ParentMessage message);

    BoolCallbackBase* statusCallback = nullptr;
    std::string position;
    // The pack downloads awaited before the map (`pendingDownloads` among them).
    SignInSteps::PackWait packs;
    bool signingIn = false;
};
