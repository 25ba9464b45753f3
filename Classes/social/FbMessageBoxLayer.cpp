/*
 * Asks whether to sign in with Facebook and, on OK, turns itself into an invisible driver for the
 * sign-in. Control then moves through notifications: the Facebook token starts the login call, its
 * answer the user status call, and that answer the data retrieval, whose pack requests finally
 * lead to the map scene. The flag signingIn gates these steps, and packs carries the retrieval's
 * progress between them. A chain that breaks off goes through endSignIn, which removes the dialog
 * and decides whether the screen beneath gets its controls back.
 */
#include "social/FbMessageBoxLayer.h"

#include "api/AccountState.h"
#include "api/APIBase.h"
#include "api/LoginAPI.h"
#include "api/RetrieveDataAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/Callbacks.h"
#include "frame/FacebookUtils.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "scenes/login/LoginButtonLayer.h"
#include "scenes/login/SignInSteps.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Label.h"
#include "stage/NotificationCenter.h"

FbMessageBoxLayer* FbMessageBoxLayer::create(const std::string& position, BoolCallbackBase* statusCallback)
{
    auto* layer = new FbMessageBoxLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initWith(position, statusCallback));
}

FbMessageBoxLayer::~FbMessageBoxLayer()
{
    stage::NotificationCenter::getInstance()->removeAllObservers(this);
    delete statusCallback;
}

bool FbMessageBoxLayer::initWith(const std::string& positionText, BoolCallbackBase* callback)
{
    // The dialog owns the callback from here on and its destructor deletes it, so the caller must
    // not. It is stored before initDialog, which can fail.
    statusCallback = callback;
    position = positionText;
    title = "System";
    if (!initDialog())
        return false;
    setName("fbLoginDialog");
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &FbMessageBoxLayer::onLoginAPIComplete, LOGIN_API_NAME);
    centre->addObserver(this, &FbMessageBoxLayer::onUserStatusAPIComplete, USER_STATUS_API_NAME);
    centre->addObserver(this, &FbMessageBoxLayer::onDownloadQuestionsFileComplete, QUESTION_FILE_EVENT_NAME);
    centre->addObserver(this, &FbMessageBoxLayer::onDownloadQuestionsFileFailed, QUESTION_FILE_EVENT_NAME_FAILED);
    centre->addObserver(this, &FbMessageBoxLayer::onRetrieveQuestionDataComplete, RETRIEVE_QUESTION_DATA_NAME);
    centre->addObserver(this, &FbMessageBoxLayer::onRetrievePromotionDataComplete, RETRIEVE_PROMOTION_DATA_NAME);
    addChild(createMessageLabel(kMessage));
    return true;
}

void FbMessageBoxLayer::addDialogButton()
{
    defaultButton = createButton("OK", this, &FbMessageBoxLayer::onConfirmButtonClikced);
    addButtonToBottom(defaultButton, leftButtonPosition(), "fbLoginOkButton");
    // Cancel closes the dialog without a word to the status callback.
    addButtonToBottom(
        createButton("Cancel", static_cast<DialogBaseLayer*>(this), &DialogBaseLayer::onDismissButtonClicked),
        rightButtonPosition(), "fbLoginCancelButton");
}

void FbMessageBoxLayer::keyBackClicked()
{
    // True reports that the dialog is gone without a sign-in; OK reports false first, and
    // endSignIn follows with true if the chain stops before the map scene.
    if (statusCallback)
        (*statusCallback)(true);
    dismissDialog();
}

void FbMessageBoxLayer::onConfirmButtonClikced(stage::Ref*, stage::ControlEvent)
{
    if (statusCallback)
        (*statusCallback)(false);
    // From here on the dialog only drives the sign-in: nothing of it shows, and the back key
    // (which would leave a half-run chain behind) is not taken.
    removeAllChildren();
    setOpacity(0);
    setKeypadEnabled(false);
    // Only endSignIn with ParentMessage::None enables these controls again, so an end of the chain
    // that shows the player nothing has to pass None.
    if (auto* parentLayer = dynamic_cast<ZuLayerColor*>(getParent()))
        parentLayer->setAllButtonEnabled(false);
    signingIn = true;
    // The handlers below share this record, so it has to be blank before the first answer arrives.
    packs = {};
    // The host answers on a later frame; the dialog stays alive for its answer even if the
    // screen goes away meanwhile.
    retain();
    FacebookUtils::loginFacebook(new StringCallback<FbMessageBoxLayer>(this, &FbMessageBoxLayer::onGetFacebookToken));
}

void FbMessageBoxLayer::onGetFacebookToken(std::string token)
{
    // Adopting takes over the reference retained on OK without adding another, so each return
    // below releases it. The token callback must therefore run once per retain.
    stage::RefPtr<FbMessageBoxLayer> self = stage::RefPtr<FbMessageBoxLayer>::adopt(this);
    if (!signingIn || !getParent())
        return;
    // An empty token means no login, and no message is shown for it, so the parent's controls are
    // handed back.
    if (token.empty()) {
        endSignIn(ParentMessage::None);
        return;
    }
    Player::shareInstance()->facebookToken = token;
    // Delay 0 moves the login request out of the token callback and into the scheduler.
    scheduleOnce(&FbMessageBoxLayer::postFacebookToken, 0);
}

void FbMessageBoxLayer::postFacebookToken(float)
{
    host::AnalyticsRecorder::shared().logEvent("bindFacebook", { { "position", position } });
    GoogleAnalyticsUtils::sendEvent("bindFacebook", position.c_str(), position.c_str(), 1);
    // Stays up across all the following calls until the packs are settled or an error arrives.
    addLoadingLayer();
    Player* player = Player::shareInstance();
    LoginAPI::create()->start(player->deviceUUID, player->facebookToken, player->deviceToken, "android", nullptr);
}

// --- The dialog's chain. Its handlers act only while its own sign-in runs: a login or user
// status that the screen beneath posts while the question is still asked moves nothing.

void FbMessageBoxLayer::onLoginAPIComplete(stage::Ref* object)
{
    auto* login = dynamic_cast<LoginAPI*>(object);
    if (!signingIn || !login)
        return;
    AccountState::storeLogin(*login, AccountState::FeedbackId::Yes);
    UserStatusAPI::create()->start();
}

void FbMessageBoxLayer::onUserStatusAPIComplete(stage::Ref* object)
{
    auto* status = dynamic_cast<UserStatusAPI*>(object);
    if (!signingIn || !status)
        return;
    SignInSteps::storeSignedInStatus(*status);
    Player::shareInstance()->saveDataToLocal();
    SignInSteps::startDataRetrieval();
}

void FbMessageBoxLayer::onRetrievePromotionDataComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<RetrieveDataAPI*>(object);
    if (signingIn && call)
        SignInSteps::onPromotionData(*call, packs);
}

void FbMessageBoxLayer::onRetrieveQuestionDataComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<RetrieveDataAPI*>(object);
    if (signingIn && call)
        SignInSteps::onQuestionData(*call, packs);
}

void FbMessageBoxLayer::onDownloadQuestionsFileComplete(stage::Ref*)
{
    if (signingIn)
        onPackRequestEnded(false);
}

void FbMessageBoxLayer::onDownloadQuestionsFileFailed(stage::Ref*)
{
    if (signingIn)
        onPackRequestEnded(true);
}

// Downloads that succeed and those that fail both end up here, as either may be the last one
// awaited. While the outcome is Waiting nothing changes; otherwise the chain ends in the alert or
// the map scene.
void FbMessageBoxLayer::onPackRequestEnded(bool failed)
{
    SignInSteps::Outcome outcome = SignInSteps::onPackRequestEnded(packs, failed);
    if (outcome == SignInSteps::Outcome::Waiting)
        return;
    removeLoadingLayer();
    if (outcome == SignInSteps::Outcome::PackMissing) {
        AlertMessageBoxLayer* alert = AlertMessageBoxLayer::create("System", LoginButtonLayer::kPacksMissing);
        // The alert goes to the parent because endSignIn removes this dialog along with its
        // children, and it must be added before that, while getParent still answers.
        if (alert)
            getParent()->addChild(alert);
        endSignIn(alert ? ParentMessage::Shown : ParentMessage::None);
        return;
    }
    // Cleared before the scene changes, so that a late notification cannot move the finished
    // chain. If the scene cannot be replaced, the player returns to the screen beneath with its
    // controls enabled.
    signingIn = false;
    if (!ScreenConnections::replaceWithMapScene())
        endSignIn(ParentMessage::None);
}

void FbMessageBoxLayer::onErrorHandle(stage::Ref* object)
{
    if (!signingIn) {
        DialogBaseLayer::onErrorHandle(object);
        return;
    }
    // The screen beneath hears the same failure and shows its message (or, for a refused token,
    // returns to the title screen); the hidden dialog only ends its chain.
    removeLoadingLayer();
    auto* call = dynamic_cast<APIBase*>(object);
    int code = call ? call->getStatusCode() : APIBase::kFailure;
    // A refused token counts as shown even without a text. Any other code counts only if
    // errorMessageFor has a text for it; with an empty one the parent would stay silent, so None
    // gives its controls back.
    bool parentShows = code == APIBase::kTokenRefused || !errorMessageFor(code, {}).empty();
    endSignIn(parentShows ? ParentMessage::Shown : ParentMessage::None);
}

void FbMessageBoxLayer::onVersionErrorHandle()
{
    DialogBaseLayer::onVersionErrorHandle();
    // The screens beneath tell the player to install the latest version.
    if (signingIn)
        endSignIn(ParentMessage::Shown);
}

void FbMessageBoxLayer::endSignIn(ParentMessage message)
{
    // The callback or the removal may drop the last outside reference, and members are still used
    // after the callback.
    stage::RefPtr<FbMessageBoxLayer> protector(this);
    signingIn = false;
    // Fetched before the removal, after which getParent would give null.
    auto* parentLayer = dynamic_cast<ZuLayerColor*>(getParent());
    if (statusCallback)
        (*statusCallback)(true);
    // Checked again because the callback may already have removed the dialog.
    if (getParent())
        removeFromParent();
    if (message == ParentMessage::None && parentLayer)
        parentLayer->setAllButtonEnabled(true);
}
