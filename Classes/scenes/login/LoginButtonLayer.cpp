/*
 * Puts the title screen's buttons up and runs the sign-in chain that a press of play starts. Each
 * network call in the chain reports through a notification, and its handler stores the answer and
 * starts the next call: login, then user status, then question and promotion data, then the pack
 * files, and at last the map scene. An account update followed by a second status request is
 * slipped in when the local level is ahead of the server's. The handlers share chainRunning,
 * without which they drop what arrives, and packs, which carries the retrieval's progress between
 * them. Buttons and back key are disabled while the chain, a dialog or a message is up, so each
 * way out must enable them again or leave the scene.
 */
#include "scenes/login/LoginButtonLayer.h"

#include "api/AccountState.h"
#include "api/APIBase.h"
#include "api/LoginAPI.h"
#include "api/RetrieveDataAPI.h"
#include "api/UpdateAccountAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/Callbacks.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "frame/VponUtils.h"
#include "host/AnalyticsRecorder.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/login/SignInSteps.h"
#include "social/FbMessageBoxLayer.h"
#include "Utils/AboutMessageBoxLayer.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/LayerColor.h"
#include "stage/Log.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"

#include <cstdlib>

namespace {

using Action = void (LoginButtonLayer::*)(stage::Ref*, stage::ControlEvent);

// One button of the title screen.
struct ButtonRow {
    const char* name;
    const char* normalPicture;
    // The pressed picture; for the sound toggle, the selected (sound off) picture.
    const char* secondPicture;
    bool toggle;
    stage::Vec2 position;
    Action action;
    // Whether the button plays kClickSound on a press; the sound toggle and the settings button
    // stay silent.
    bool clickSound;
};

constexpr const char* kClickSound = "button_click.mp3";

// The chain's notifications, which the social sign-in dialog switches off while it runs its own.
struct ChainObserver {
    const char* name;
    void (LoginButtonLayer::*handler)(stage::Ref*);
};
// The account update is not in this table, so its observer stays registered while the dialog is
// open; the chainRunning check in its handler is what makes it ignore updates that do not belong
// to this layer's chain.
constexpr ChainObserver kChainObservers[] = {
    { USER_STATUS_API_NAME, &LoginButtonLayer::onUserStatusAPIComplete },
    { LOGIN_API_NAME, &LoginButtonLayer::onLoginAPIComplete },
    { QUESTION_FILE_EVENT_NAME, &LoginButtonLayer::onDownloadQuestionsFileComplete },
    { QUESTION_FILE_EVENT_NAME_FAILED, &LoginButtonLayer::onDownloadQuestionsFileFailed },
    { RETRIEVE_QUESTION_DATA_NAME, &LoginButtonLayer::onRetrieveQuestionDataComplete },
    { RETRIEVE_PROMOTION_DATA_NAME, &LoginButtonLayer::onRetrievePromotionDataComplete },
};

// Reads a level kept as text: strtol stops at the first character that is no digit, so "12" gives
// 12 and empty text gives 0.
int32_t decimal(const std::string& text)
{
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The second picture goes into one of two argument places: the third for a toggle, where it shows
// the selected state, the fourth for a plain button, where it shows the press. The other place
// stays null.
ZuControlButton* makeButton(const char* normal, const char* pressed, bool toggle)
{
    return ZuControlButton::createControlButtonForNon9Patch(nullptr, normal, toggle ? pressed : nullptr,
                                                            toggle ? nullptr : pressed, nullptr);
}

} // namespace

LoginButtonLayer* LoginButtonLayer::create()
{
    auto* layer = new LoginButtonLayer();
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

LoginButtonLayer::~LoginButtonLayer()
{
    // Clears the chain's observers, whether or not they are switched on at this moment, together
    // with the two that init adds by itself.
    stage::NotificationCenter::getInstance()->removeAllObservers(this);
}

bool LoginButtonLayer::init()
{
    if (!initWithColor({ 255, 255, 255, 0 }))
        return false;
    setName("loginButtonLayer");
    setKeypadEnabled(true);
    followChain(true);
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    // These two are registered outside followChain, so setCallbackEnable never switches them off.
    centre->addObserver(this, &LoginButtonLayer::onUpdateAccountAPIComplete, UPDATE_ACCOUNT_API_NAME);
    centre->addObserver(this, &LoginButtonLayer::onAdClosed, AD_CLOSE_EVENT_NAME);
    // A button whose picture cannot be read is left out (the log names the picture).
    addButtons();
    // A level of 0 means that neither play nor the social button has been pressed yet;
    // leaveFirstRun changes it to -1. The guide is added after the buttons because it lies over
    // them.
    if (Player::shareInstance()->previousGuideLevel == 0)
        addGuideLayer();
    return true;
}

// Builds the buttons from a table. On a screen 640 wide, play stands at x = 200 and the social
// button at 440 when no token is stored; with a token there is no social button and play moves to
// the middle, 320.
void LoginButtonLayer::addButtons()
{
    const Player* player = Player::shareInstance();
    const stage::Size size = stage::Director::getInstance().getVisibleSize();
    const float width = size.width;
    const float height = size.height;
    // Without a stored token the social button stands right of the middle and play left of it.
    const bool social = player->facebookToken.empty();
    const ButtonRow rows[] = {
        { "loginFacebookButton",
          "button_fb_login_normal.png",
          "button_fb_login_pressed.png",
          false,
          { width / 2 + 120, height / 4 },
          &LoginButtonLayer::onFacebookButtonClicked,
          true },
        { "loginPlayButton",
          "button_play_normal.png",
          "button_play_pressed.png",
          false,
          { social ? width / 2 - 120 : width / 2, height / 4 },
          &LoginButtonLayer::onPlayButtonClicked,
          true },
        { "loginSoundButton",
          "button_sound_on_normal.png",
          "button_sound_off_normal.png",
          true,
          { 50, 50 },
          &LoginButtonLayer::onSoundToggleButtonClicked,
          false },
        { "loginSettingButton",
          "button_login_setting_normal.png",
          "button_login_setting_pressed.png",
          false,
          { width - 50, 50 },
          &LoginButtonLayer::onSettingButtonClicked,
          false },
    };
    // Runs parallel to rows: entry i receives the button made from row i, so a row added, removed
    // or moved there needs the same change here.
    ZuControlButton** fields[] = { &facebookButton, &playButton, &soundButton, &settingButton };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const ButtonRow& row = rows[i];
        // The social row is recognised by its field, not by its index, and is skipped when a token
        // is already stored.
        if (fields[i] == &facebookButton && !social)
            continue;
        ZuControlButton* button = makeButton(row.normalPicture, row.secondPicture, row.toggle);
        if (!button)
            continue;
        button->setName(row.name);
        button->setPosition(row.position);
        button->addTargetWithActionForControlEvents(this, row.action, stage::ControlEvent::TouchUpInside);
        if (row.clickSound)
            button->addPlayEffect(kClickSound);
        addChild(button);
        *fields[i] = button;
    }
    // Selected means sound off, so the stored setting is inverted: isSoundOn false selects the
    // button and shows the off picture.
    if (soundButton)
        soundButton->setSelected(!player->isSoundOn);
}

// Lays a dark overlay with copies of the play and social buttons over the screen. The copies use
// the places that addButtons gives the two when no token is stored, so they cover the originals
// only in that case.
void LoginButtonLayer::addGuideLayer()
{
    const stage::Size size = stage::Director::getInstance().getVisibleSize();
    guideLayer = stage::LayerColor::create({ 0, 0, 0, 200 });
    if (!guideLayer)
        return;
    guideLayer->setName("loginGuideLayer");
    struct GuideRow {
        const char* name;
        const char* normalPicture;
        const char* pressedPicture;
        stage::Vec2 position;
        Action action;
        const char* hint;
        // The point of the hint picture that is put at the hint's position: { 1, 1 } is its
        // top-right corner, { 0.5, 0.5 } its centre.
        stage::Vec2 hintAnchor;
    };
    const GuideRow rows[] = {
        { "loginGuidePlayButton",
          "button_play_normal.png",
          "button_play_pressed.png",
          { size.width / 2 - 120, size.height / 4 },
          &LoginButtonLayer::onPlayButtonClicked,
          "view_intro_play.png",
          { 1, 1 } },
        { "loginGuideFacebookButton",
          "button_fb_login_normal.png",
          "button_fb_login_pressed.png",
          { size.width / 2 + 120, size.height / 4 },
          &LoginButtonLayer::onFacebookButtonClicked,
          "view_intro_fb.png",
          { 0.5f, 0.5f } },
    };
    for (const GuideRow& row : rows) {
        ZuControlButton* button = makeButton(row.normalPicture, row.pressedPicture, false);
        if (!button)
            continue;
        button->setName(row.name);
        button->setPosition(row.position);
        // The overlay goes first, then the button does what its twin beneath would do.
        button->addTargetWithActionForControlEvents(this, &LoginButtonLayer::onRemoveGuideLayer,
                                                    stage::ControlEvent::TouchUpInside);
        button->addTargetWithActionForControlEvents(this, row.action, stage::ControlEvent::TouchUpInside);
        if (stage::Sprite* hint = stage::Sprite::create(row.hint)) {
            const stage::Size buttonSize = button->getContentSize();
            // The hint is a child of the button, so its position counts from the button's own
            // corner. For a button 200 wide the play hint's top-right corner lies at (120, -10),
            // and the picture extends left and down from there.
            hint->setAnchorPoint(row.hintAnchor);
            // The play hint hangs under the button's left half, the social hint stands above.
            hint->setPosition(row.action == &LoginButtonLayer::onPlayButtonClicked
                                  ? stage::Vec2 { buttonSize.width / 2 + 20, -10 }
                                  : stage::Vec2 { buttonSize.width / 2, 230 });
            button->addChild(hint);
        }
        guideLayer->addChild(button);
    }
    addChild(guideLayer);
}

// Adds or removes the whole table at once. Removal goes by name, so it takes this layer's observer
// for that name whichever handler it has.
void LoginButtonLayer::followChain(bool follow)
{
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    for (const ChainObserver& observer : kChainObservers) {
        if (follow)
            centre->addObserver(this, observer.handler, observer.name);
        else
            centre->removeObserver(this, observer.name);
    }
}

// Handed to the social dialog as its callback: false takes the chain's observers away, true puts
// them back.
void LoginButtonLayer::setCallbackEnable(bool enabled)
{
    followChain(enabled);
}

// The back key follows the buttons, so a player cannot leave through it while they are disabled. A
// field is null when its button was not made, as with the social button once a token is stored.
void LoginButtonLayer::setAllButtonEnabled(bool enabled)
{
    setKeypadEnabled(enabled);
    for (ZuControlButton* button : { playButton, facebookButton, soundButton, settingButton }) {
        if (button)
            button->setEnabled(enabled);
    }
}

void LoginButtonLayer::onRemoveGuideLayer(stage::Ref*, stage::ControlEvent)
{
    if (guideLayer) {
        guideLayer->removeFromParent();
        // Cleared so that a second call does not remove a layer that is already gone.
        guideLayer = nullptr;
    }
}

namespace {

// The first press of play or the social button: the tutorial has started, and the guide is not
// shown again.
void leaveFirstRun()
{
    Player* player = Player::shareInstance();
    if (player->previousGuideLevel == 0) {
        // Any value other than 0 keeps init from adding the guide; saving it at once makes that
        // hold for the next start too.
        player->previousGuideLevel = -1;
        player->saveDataToLocal();
    }
}

} // namespace

// Online, a press starts the chain; offline, it goes straight to the map if the stored data allows
// it, and otherwise shows a message.
void LoginButtonLayer::onPlayButtonClicked(stage::Ref*, stage::ControlEvent)
{
    leaveFirstRun();
    Player* player = Player::shareInstance();
    if (NetworkStatusCheckerUtils::isNetworkAvailable()) {
        addLoadingLayer();
        setAllButtonEnabled(false);
        // Set before the first call starts, because the handlers ignore every answer that finds it
        // false.
        chainRunning = true;
        // Progress from an earlier chain that failed half-way must not count towards this one; in
        // the same way accountUpdated allows each chain one account update.
        packs = {};
        accountUpdated = false;
        // A player who is already signed in skips the login call and enters the chain at the
        // status request.
        if (player->isLogin) {
            UserStatusAPI::create()->start();
            return;
        }
        LoginAPI::create()->start(player->deviceUUID, player->facebookToken, player->deviceToken, "android", nullptr);
        return;
    }
    // Offline: the stored session and data are enough to play on.
    if (player->isGameDataAvailable()) {
        ScreenConnections::replaceWithMapScene();
        return;
    }
    showAlert(player->isNewestVersion ? kProblemConnecting : kInstallLatestVersion);
}

void LoginButtonLayer::onFacebookButtonClicked(stage::Ref*, stage::ControlEvent)
{
    leaveFirstRun();
    // Done before the network check, so the offline branch can call showSystemAlert directly
    // instead of going through showAlert.
    setAllButtonEnabled(false);
    if (!NetworkStatusCheckerUtils::isNetworkAvailable()) {
        showSystemAlert(kProblemConnecting);
        return;
    }
    // When no dialog can be made, nothing would be left on screen to give the buttons back, so
    // they are enabled here.
    if (FbMessageBoxLayer* dialog = FbMessageBoxLayer::create(
            "LoginStage", new BoolCallback<LoginButtonLayer>(this, &LoginButtonLayer::setCallbackEnable)))
        addChild(dialog);
    else
        setAllButtonEnabled(true);
}

void LoginButtonLayer::onSettingButtonClicked(stage::Ref*, stage::ControlEvent)
{
    setAllButtonEnabled(false);
    if (AboutMessageBoxLayer* about = AboutMessageBoxLayer::create())
        addChild(about);
    else
        setAllButtonEnabled(true);
}

void LoginButtonLayer::onSoundToggleButtonClicked(stage::Ref* sender, stage::ControlEvent)
{
    Player* player = Player::shareInstance();
    player->isSoundOn = !player->isSoundOn;
    player->saveDataToLocal();
    // The player's setting decides and the button is set to match it: with sound on, a press
    // stores false and selects the button, which then shows the off picture.
    if (auto* button = dynamic_cast<ZuControlButton*>(sender))
        button->setSelected(!player->isSoundOn);
}

// Looks at the direct children only, which is enough to find a message box added to this layer
// itself.
bool LoginButtonLayer::showsAlert() const
{
    for (stage::Node* child : getChildren()) {
        if (dynamic_cast<AlertMessageBoxLayer*>(child))
            return true;
    }
    return false;
}

void LoginButtonLayer::showAlert(const std::string& message)
{
    setAllButtonEnabled(false);
    showSystemAlert(message);
}

// --- The sign-in chain.

void LoginButtonLayer::onLoginAPIComplete(stage::Ref* object)
{
    // The same notification can arrive when no chain runs here, for instance after an error has
    // ended it; such an answer must not start further calls.
    if (!chainRunning)
        return;
    auto* login = dynamic_cast<LoginAPI*>(object);
    if (!login)
        return;
    AccountState::storeLogin(*login, AccountState::FeedbackId::Yes);
    UserStatusAPI::create()->start();
}

void LoginButtonLayer::onUserStatusAPIComplete(stage::Ref* object)
{
    if (!chainRunning)
        return;
    auto* status = dynamic_cast<UserStatusAPI*>(object);
    if (!status)
        return;
    Player* player = Player::shareInstance();
    // The player advanced without network: the server hears the local level first. Once per
    // chain: a server that keeps a lower level (it caps what it accepts) has the last word.
    if (decimal(status->getLevel()) < decimal(player->level) && !accountUpdated) {
        // Levels are compared as numbers: with 12 stored and 9 from the server, 9 < 12 sends the
        // update, whereas compared as text "12" would sort before "9". The flag is set before the
        // call so that the second status answer goes on to the data even if it still says 9.
        accountUpdated = true;
        UpdateAccountAPI::create(player->level, player->name)->start();
        return;
    }
    SignInSteps::storeSignedInStatus(*status);
    player->isLogin = true;
    player->isNewestVersion = true;
    // Saved before the data is fetched: if the retrieval then fails, the sign-in is kept and the
    // next press of play starts at the status request.
    player->saveDataToLocal();
    SignInSteps::startDataRetrieval();
}

void LoginButtonLayer::onUpdateAccountAPIComplete(stage::Ref* object)
{
    if (!chainRunning)
        return;
    auto* update = dynamic_cast<UpdateAccountAPI*>(object);
    if (!update)
        return;
    AccountState::storeAccountUpdate(*update);
    Player::shareInstance()->saveDataToLocal();
    // Asks for the status again instead of going on directly, so the data retrieval starts from
    // the level the server holds after the update.
    UserStatusAPI::create()->start();
}

void LoginButtonLayer::onRetrievePromotionDataComplete(stage::Ref* object)
{
    stage::log("LoginButtonLayer::onRetrievePromotionDataComplete");
    if (!chainRunning)
        return;
    // Question and promotion data are requested together and may answer in either order; both
    // handlers record their part in the same packs.
    if (auto* call = dynamic_cast<RetrieveDataAPI*>(object))
        SignInSteps::onPromotionData(*call, packs);
}

void LoginButtonLayer::onRetrieveQuestionDataComplete(stage::Ref* object)
{
    stage::log("LoginButtonLayer::onRetrieveQuestionDataComplete");
    if (!chainRunning)
        return;
    if (auto* call = dynamic_cast<RetrieveDataAPI*>(object))
        SignInSteps::onQuestionData(*call, packs);
}

void LoginButtonLayer::onDownloadQuestionsFileComplete(stage::Ref*)
{
    stage::log("LoginButtonLayer::onDownloadQuestionsFileComplete");
    if (!chainRunning)
        return;
    onPackRequestEnded(false);
}

void LoginButtonLayer::onDownloadQuestionsFileFailed(stage::Ref*)
{
    stage::log("LoginButtonLayer::onDownloadQuestionsFileFailed");
    if (!chainRunning)
        return;
    onPackRequestEnded(true);
}

// Called once for each pack file that ends, well or badly. While the outcome is Waiting the
// loading layer stays and nothing else happens; either of the other outcomes ends the chain.
void LoginButtonLayer::onPackRequestEnded(bool failed)
{
    SignInSteps::Outcome outcome = SignInSteps::onPackRequestEnded(packs, failed);
    if (outcome == SignInSteps::Outcome::Waiting)
        return;
    chainRunning = false;
    removeLoadingLayer();
    if (outcome == SignInSteps::Outcome::PackMissing) {
        // Closing the message gives the buttons back; play fetches the missing pack again.
        showAlert(kPacksMissing);
        return;
    }
    // The buttons stay disabled when the map scene takes over; they are needed again only if the
    // change of scene fails and this screen remains.
    if (!ScreenConnections::replaceWithMapScene())
        setAllButtonEnabled(true);
}

void LoginButtonLayer::onErrorHandle(stage::Ref* object)
{
    // The common handler takes the loading overlay away: whatever failed, the chain has ended.
    chainRunning = false;
    // The chain's two data calls run side by side and may both fail: the player gets one alert.
    auto* call = dynamic_cast<APIBase*>(object);
    // When both data calls fail, the first goes to the common handler and the second finds its
    // alert on screen, so only the loading layer is removed. A refused token always goes to the
    // common handler, alert or not, and so does an object that is no API call.
    if (call && call->getStatusCode() != APIBase::kTokenRefused && showsAlert()) {
        removeLoadingLayer();
        return;
    }
    ZuLayerColor::onErrorHandle(object);
}

void LoginButtonLayer::onVersionErrorHandle()
{
    chainRunning = false;
    ZuLayerColor::onVersionErrorHandle();
    // Comes after the common handler, so the buttons end up disabled beneath the message whatever
    // that handler did with them.
    showAlert(kInstallLatestVersion);
}

// --- The back key.

void LoginButtonLayer::onAdClosed(stage::Ref*)
{
    // After an ad that the back key opened, adShown is already true, so this second pass skips the
    // ad and quits.
    keyBackClicked();
}

// Leaving takes two passes for a player who is online and not premium: the first shows an ad, the
// second, made when the ad closes, quits. Premium or offline players quit on the first.
void LoginButtonLayer::keyBackClicked()
{
    const Player* player = Player::shareInstance();
    if (!adShown && !player->isPremiumUser && NetworkStatusCheckerUtils::isNetworkAvailable()) {
        // Turns the back key off as well while the ad is up; onAdClosed calls keyBackClicked
        // directly and so does not depend on it.
        setAllButtonEnabled(false);
        VponUtils::showAdMobInterstitialAd();
        adShown = true;
        return;
    }
    quit();
}

void LoginButtonLayer::quit()
{
    // Ending the director releases the running scene, and with it this layer.
    stage::RefPtr<LoginButtonLayer> protector(this);
    host::AnalyticsRecorder::shared().endSession();
    GoogleAnalyticsUtils::stopEasyTracker();
    stage::Director::getInstance().end();
    // The saves work on the shared model objects, not on anything the scene owns, so they can
    // follow the director's end.
    Player::shareInstance()->saveDataToLocal();
    Question::shareInstance()->saveDataToLocal();
    GameData::shareInstance()->saveGameDataToLocal();
}
