/*
 * Builds the share sheet and runs its two share routes. The social route leads to a sign-in dialog
 * or a text entry, depending on whether the player holds a token. The chat route passes through
 * three steps: the host's answer in isLineInstalled(), a request for a share link, and
 * onGetShareLinkAPIComplete(), which opens the finished address. A press disables the buttons, and
 * they stay off until the route ends or the dialog it opened closes. linkRequested marks the wait
 * for a link, so link answers and failures that arrive outside that wait do not change the sheet's
 * state.
 */
#include "social/SharePlatformLayer.h"

#include "api/APIBase.h"
#include "api/GetShareLinkAPI.h"
#include "frame/AppSettings.h"
#include "frame/Callbacks.h"
#include "frame/HostBridge.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/SharePlatFormUtils.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "scenes/game/GameSocialPlay.h"
#include "social/FbMessageBoxLayer.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/EditMessageBoxLayer.h"
#include "Utils/KeptCallback.h"
#include "Utils/StringUtils.h"
#include "Utils/ZuControlButton.h"

#include "stage/Log.h"
#include "stage/NotificationCenter.h"

#include <cstdio>

namespace {

constexpr const char* kNoNetworkMessage = "Problem connecting.";
constexpr const char* kSignInPosition = "GameStage";

} // namespace

SharePlatformLayer* SharePlatformLayer::create(const std::string& title, int questionNumber,
                                               StringCallbackBase* callback)
{
    auto* layer = new SharePlatformLayer();
    // initSheet() runs while the arguments are evaluated, so the helper gets its finished result.
    return stage::autoreleaseIfInitialised(layer, layer->initSheet(title, questionNumber, callback));
}

SharePlatformLayer::~SharePlatformLayer()
{
    // The centre was given a plain `this`, so the registration has to end before the object does.
    stage::NotificationCenter::getInstance()->removeObserver(this, GET_SHARE_LINK_API);
    delete messageCallback;
}

std::string SharePlatformLayer::contentId(int pictureNumber)
{
    char id[32];
    // Picture 42 gives "__00042". A number with more than five digits is not cut: 123456 gives
    // "__123456". The 32 bytes hold the longest int with room to spare.
    std::snprintf(id, sizeof id, "__%05d", pictureNumber);
    return id;
}

std::string SharePlatformLayer::lineShareAddress(const std::string& shareLink)
{
    // Only the message is encoded; `shareLink` is appended exactly as it was passed in. The
    // message ends in a newline, which puts the link on a line of its own.
    return AppSettings::current().lineSharePageUrl + zuURLEncode(kLineMessage) + shareLink;
}

bool SharePlatformLayer::initSheet(const std::string& titleText, int question, StringCallbackBase* callback)
{
    title = titleText;
    questionNumber = question;
    // Stored before initDialog() can fail, so that the destructor deletes it on that path too.
    messageCallback = callback;
    if (!initDialog())
        return false;
    setName("shareSheet");
    stage::NotificationCenter::getInstance()->addObserver(this, &SharePlatformLayer::onGetShareLinkAPIComplete,
                                                          GET_SHARE_LINK_API);
    struct Row {
        ZuControlButton* SharePlatformLayer::*field;
        const char* name;
        const char* normalPicture;
        const char* pressedPicture;
        float x;
        void (SharePlatformLayer::*handler)(stage::Ref*, stage::ControlEvent);
    };
    // The two x values mirror each other about the middle. With a width of 480 they are 480 / 3 +
    // 15 = 175 and 2 * 480 / 3 - 15 = 305, each 65 from the centre at 240.
    const Row rows[] = {
        { &SharePlatformLayer::shareByFbButton, "shareByFbButton", "button_share_fb_normal.png",
          "button_share_fb_pressed.png", size.width / 3 + 15, &SharePlatformLayer::onShareByFbButtonClikced },
        { &SharePlatformLayer::shareByLineButton, "shareByLineButton", "button_line_normal.png",
          "button_line_pressed.png", 2 * size.width / 3 - 15, &SharePlatformLayer::onShareByLineButtonClikced },
    };
    for (const Row& row : rows) {
        ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(nullptr, row.normalPicture, nullptr,
                                                                                   row.pressedPicture, nullptr);
        // A button that cannot be made is left out and its field stays null, which
        // setAllButtonEnabled() allows for.
        if (!button)
            continue;
        button->setPosition(row.x, size.height / 2);
        button->setName(row.name);
        button->addTargetWithActionForControlEvents(this, row.handler, stage::ControlEvent::TouchUpInside);
        addChild(button);
        this->*row.field = button;
    }
    recordAnalyticData("clickAskButtonEvent");
    return true;
}

void SharePlatformLayer::addDialogButton()
{
    // Cancel uses the base dialog's own dismissal; the cast gives the target the class the handler
    // belongs to.
    cancelButton
        = createButton("Cancel", static_cast<DialogBaseLayer*>(this), &DialogBaseLayer::onDismissButtonClicked);
    addButtonToBottom(cancelButton, centreButtonPosition(), "shareCancelButton");
}

void SharePlatformLayer::recordAnalyticData(const std::string& name)
{
    host::AnalyticsRecorder::shared().logEvent(name, { { "player_level", Player::shareInstance()->level } });
}

void SharePlatformLayer::setAllButtonEnabled(bool enabled)
{
    // Kept for keyBackClicked(), which has no button to ask.
    buttonsEnabled = enabled;
    setKeypadEnabled(enabled);
    for (ZuControlButton* button : { shareByFbButton, shareByLineButton, cancelButton }) {
        if (button)
            button->setEnabled(enabled);
    }
}

void SharePlatformLayer::keyBackClicked()
{
    // While a share is under way the back key does nothing, so the sheet cannot close under its
    // own dialog or request.
    if (buttonsEnabled)
        DialogBaseLayer::keyBackClicked();
}

void SharePlatformLayer::onShareByFbButtonClikced(stage::Ref*, stage::ControlEvent)
{
    recordAnalyticData("clickAskFBButtonEvent");
    setAllButtonEnabled(false);
    if (Player::shareInstance()->facebookToken.empty()) {
        if (FbMessageBoxLayer* dialog = FbMessageBoxLayer::create(kSignInPosition, nullptr)) {
            // The sheet's veil is already there.
            dialog->setOpacity(0);
            addChild(dialog);
        } else {
            // No dialog was made, so none will close later and give the buttons back; it has to
            // happen here.
            setAllButtonEnabled(true);
        }
        return;
    }
    // The entry hands the typed message to the creator's callback, which the sheet keeps.
    if (EditMessageBoxLayer* entry = EditMessageBoxLayer::create(kEntryTitle, messageCallback))
        addChild(entry);
    else
        setAllButtonEnabled(true);
}

void SharePlatformLayer::onShareByLineButtonClikced(stage::Ref*, stage::ControlEvent)
{
    recordAnalyticData("clickAskLineButtonEvent");
    // The host answers on a later frame; nothing is pressed meanwhile.
    setAllButtonEnabled(false);
    SharePlatFormUtils::checkLineInstalled(
        new KeptCallback<BoolCallback<SharePlatformLayer>>(this, &SharePlatformLayer::isLineInstalled));
}

void SharePlatformLayer::isLineInstalled(bool installed)
{
    if (!getParent())
        return; // the sheet has closed meanwhile
    // Set again so that the branches below start from disabled buttons, whatever happened between
    // the press and this answer.
    setAllButtonEnabled(false);
    if (!installed) {
        if (AlertMessageBoxLayer* alert = AlertMessageBoxLayer::create("System", kAppNotFound)) {
            alert->setOpacity(0);
            addChild(alert);
        } else {
            setAllButtonEnabled(true);
        }
        return;
    }
    // Checked before linkRequested is set, so being offline leaves no request marked as open.
    if (!NetworkStatusCheckerUtils::isNetworkAvailable()) {
        showSystemAlert(kNoNetworkMessage);
        return;
    }
    addLoadingLayer();
    // Set before start(), because the completion and error handlers ignore a share link while this
    // is false.
    linkRequested = true;
    GetShareLinkAPI::create(kLinePlatform, contentId(GameSocialPlay::pictureNumberOf(questionNumber)))->start();
}

void SharePlatformLayer::onGetShareLinkAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<GetShareLinkAPI*>(object);
    // The notification is found by name alone, so it may carry another object or belong to another
    // requester. A null object fails the cast as well.
    if (!call || !linkRequested)
        return;
    linkRequested = false;
    setAllButtonEnabled(true);
    removeLoadingLayer();
    // Tested after the wait has been ended: an answer for another platform still frees the sheet
    // but opens nothing.
    if (call->getPlatFormName() != kLinePlatform)
        return;
    const std::string address = lineShareAddress(call->getShareLink());
    stage::log("platformShareURL: %s", address.c_str());
    openUrl(address.c_str());
}

void SharePlatformLayer::onErrorHandle(stage::Ref* object)
{
    auto* call = dynamic_cast<APIBase*>(object);
    // The common handling runs for any failure; what follows concerns just the link this sheet is
    // waiting for.
    DialogBaseLayer::onErrorHandle(object);
    if (!dynamic_cast<GetShareLinkAPI*>(object) || !linkRequested)
        return;
    linkRequested = false;
    // The alert's closing gives the buttons back; a failure that shows none gives them at once.
    if (call && errorMessageFor(call->getStatusCode(), call->getErrorMessage()).empty())
        setAllButtonEnabled(true);
}

bool SharePlatformLayer::claimsFailure(stage::Ref* object) const
{
    // True only until onErrorHandle() clears the flag, so the question has to be asked before the
    // failure is handled.
    return linkRequested && dynamic_cast<GetShareLinkAPI*>(object);
}
