/*
 * Runs the new chapter scene's buttons and panel: it gathers helpers or takes a payment until the
 * package opens, then leads the player to the board. Status replies, payments and a saved flag all
 * end in updatepChapterPackageUI, which swaps the help buttons for the play button. Pressing play
 * opens the chapter on the server, and startChapter then shows the board or first fetches the
 * chapter's file. Calls are answered later through notifications, so handlers usually disable the
 * buttons first and leave it to the reply, an alert or an error to carry on. GameData and Player
 * hold the progress that outlives the layer.
 */
#include "scenes/map/NewChapterButtonLayer.h"

#include "api/FreeBiteRequestAPI.h"
#include "api/OpenChapterAPI.h"
#include "api/RequestListAPI.h"
#include "api/UseItemAPI.h"
#include "api/UserStatusAPI.h"
#include "download/ZuImageDownloader.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/Callbacks.h"
#include "frame/FacebookUtils.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/OfferWallUtils.h"
#include "frame/ScreenConnections.h"
#include "frame/VponUtils.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/map/GuideChapterLayer.h"
#include "scenes/map/NewChapterBackgroundLayer.h"
#include "scenes/map/NewChapterScene.h"
#include "social/FbMessageBoxLayer.h"
#include "Utils/FriendPicture.h"
#include "Utils/ItemAlertMessageBoxLayer.h"
#include "Utils/LabelFitting.h"
#include "Utils/ZuControlButton.h"

#include "host/AnalyticsRecorder.h"

#include "stage/Actions.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/Label.h"
#include "stage/Log.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kNotEnoughGoldMessage = "Not enough gold";
constexpr const char* kSentMessage = "Sent. With the help of 3 friends, you can open the next stage.";
constexpr const char* kRequestMessage = "I'm stucked. Please open the next stage for me.";
constexpr const char* kRequestTitle = "Open chocolate box";
constexpr int kTutorialLevel = 41;
constexpr int kOfferWallStatus = -4;
// The panel's lines: chocolate brown on the cream panel, kept inside its edges.
constexpr stage::Color3B kPanelTextColour { 156, 51, 0 };
constexpr float kPanelTextMargin = 40;
// The opened panel's detail line, under the presents, and its reward coin.
constexpr float kOpenedDetailY = 60;
constexpr float kRewardCoinWidth = 44;
constexpr float kRewardRowWidth = 130;

// Scales `sprite` uniformly to `width` points wide (a picture without width stays as it is).
void scaleToWidth(stage::Node* sprite, float width)
{
    const float own = sprite->getContentSize().width;
    if (own > 0)
        sprite->setScale(width / own);
}

int playerLevel()
{
    return std::atoi(Player::shareInstance()->level.c_str());
}

} // namespace

NewChapterButtonLayer* NewChapterButtonLayer::create()
{
    auto* layer = new NewChapterButtonLayer;
    layer->autorelease();
    if (!layer->initButtonLayer())
        return nullptr;
    return layer;
}

NewChapterButtonLayer::~NewChapterButtonLayer()
{
    // Takes back the six registrations made in initButtonLayer, so no notification reaches a
    // destroyed layer. An observer added there needs its removal here.
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->removeObserver(this, IMAGE_UPDATE_EVENT);
    centre->removeObserver(this, FREE_BITE_REQUEST_API_NAME);
    centre->removeObserver(this, USE_ITEM_BY_OPEN_CHAPTER_API_NAME);
    centre->removeObserver(this, OPEN_CHAPTER_API_NAME);
    centre->removeObserver(this, CHAPTER_FILE_EVENT_NAME);
    centre->removeObserver(this, CHAPTER_FILE_EVENT_NAME_FAILED);
}

ZuControlButton* NewChapterButtonLayer::makeButton(const char* name, const char* normal, const char* pressed,
                                                   void (NewChapterButtonLayer::*handler)(stage::Ref*,
                                                                                          stage::ControlEvent))
{
    // The pressed picture may be null, as for the refresh button; the handler runs only when the
    // finger is lifted inside the button.
    ZuControlButton* button
        = ZuControlButton::createControlButtonForNon9Patch(nullptr, normal, nullptr, pressed, nullptr);
    if (!button)
        return nullptr;
    button->setName(name);
    button->addTargetWithActionForControlEvents(this, handler, stage::ControlEvent::TouchUpInside);
    return button;
}

bool NewChapterButtonLayer::initButtonLayer()
{
    if (!initWithBonusButton(true))
        return false;
    setName("newChapterButtonLayer");
    downloadFolder = stage::FileUtils::getInstance()->getWritablePath();
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &NewChapterButtonLayer::onImageDownloaderCallback, IMAGE_UPDATE_EVENT);
    centre->addObserver(this, &NewChapterButtonLayer::onFreeBiteRequestAPIComplete, FREE_BITE_REQUEST_API_NAME);
    centre->addObserver(this, &NewChapterButtonLayer::onUseItemAPIComplete, USE_ITEM_BY_OPEN_CHAPTER_API_NAME);
    centre->addObserver(this, &NewChapterButtonLayer::onOpenChapterAPIComplete, OPEN_CHAPTER_API_NAME);
    centre->addObserver(this, &NewChapterButtonLayer::onChapterFileDownloadCallback, CHAPTER_FILE_EVENT_NAME);
    centre->addObserver(this, &NewChapterButtonLayer::onChapterFileDownloadFailedCallback,
                        CHAPTER_FILE_EVENT_NAME_FAILED);

    size = stage::Director::getInstance().getVisibleSize();
    const float w = size.width;
    const float h = size.height;

    refreshButton
        = makeButton("refreshButton", "button_refresh.png", nullptr, &NewChapterButtonLayer::onRefreshButtonClicked);
    helpByFbButton = makeButton("helpByFbButton", "button_help_fb_normal.png", "button_help_fb_pressed.png",
                                &NewChapterButtonLayer::onHelpByFbButtonClicked);
    helpByCoinButton = makeButton("helpByCoinButton", "button_help_coin_normal.png", "button_help_coin_pressed.png",
                                  &NewChapterButtonLayer::onHelpByCoinButtonClicked);
    descriptionBackground = stage::Sprite::create("view_description_background.png");
    // Checked together before the first use. A missing one makes create return null, so the other
    // methods use these four without testing them.
    if (!refreshButton || !helpByFbButton || !helpByCoinButton || !descriptionBackground)
        return false;
    scaleToWidth(refreshButton, 60);
    refreshButton->setAnchorPoint(stage::Vec2(1, 1));
    refreshButton->setPosition(w - 35, h - 140);
    helpByFbButton->setPosition(w / 3 - 10, 0.08f * h);
    helpByCoinButton->setPosition(2 * w / 3 + 10, 0.08f * h);

    descriptionBackground->setName("descriptionBackground");
    scaleToWidth(descriptionBackground, 0.75f * w);
    descriptionBackground->setPosition(w / 2, 0.15f * h);
    // The content size ignores the scale set just above, and children are placed in these unscaled
    // coordinates. The panel's texts and presents therefore shrink or grow along with it.
    const stage::Size d = descriptionBackground->getContentSize();
    messageLabel = stage::Label::create("Ask 3 friends to open this stage", "Thonburi", 35);
    messageLabel->setName("newChapterMessageLabel");
    messageLabel->setPosition(d.width / 2, d.height - 30);
    messageLabel->setColor(kPanelTextColour);
    shrinkLabelToWidth(messageLabel, d.width - kPanelTextMargin);
    descriptionBackground->addChild(messageLabel);
    detailLabel = stage::Label::create("", "Thonburi", 35);
    detailLabel->setName("newChapterDetailLabel");
    detailLabel->setColor(kPanelTextColour);
    // Only a first place for the hidden line; updatepChapterPackageUI sets its text, width and
    // final position.
    detailLabel->setPosition(d.width / 2, 100);
    detailLabel->setVisible(false);
    descriptionBackground->addChild(detailLabel);
    // On a panel 600 wide the presents stand at 140, 300 and 460: the outer two are pushed 10
    // points outwards from the quarter marks.
    const stage::Vec2 places[kHelpersNeeded] = { { d.width / 4 - 10, d.height - 120 },
                                                 { d.width / 2, d.height - 120 },
                                                 { 3 * d.width / 4 + 10, d.height - 120 } };
    for (int i = 0; i < kHelpersNeeded; ++i) {
        stage::Sprite* present = stage::Sprite::create("view_present.png");
        if (!present)
            return false;
        present->setName("newChapterPresent" + std::to_string(i));
        present->setPosition(places[i]);
        descriptionBackground->addChild(present);
        presents[static_cast<std::size_t>(i)] = present;
    }

    addChild(refreshButton);
    addChild(descriptionBackground);
    addChild(helpByFbButton);
    addChild(helpByCoinButton);

    const Player* player = Player::shareInstance();
    // The tutorial appears only at level 41, the first question of chapter 2, and only while the
    // player's recorded guide level is still below that.
    if (playerLevel() == kTutorialLevel && player->previousGuideLevel < kTutorialLevel) {
        setAllButtonEnabled(false);
        // The tutorial receives this layer's own handlers, so a press on one of its copies takes
        // the same path as the real button.
        if (GuideChapterLayer* tutorial = GuideChapterLayer::create(
                this, &NewChapterButtonLayer::onRefreshButtonClicked, &NewChapterButtonLayer::onHelpByFbButtonClicked,
                &NewChapterButtonLayer::onHelpByCoinButtonClicked)) {
            addChild(tutorial, kDialogZOrder);
            guide = tutorial;
        } else {
            // Without a tutorial nothing else would give the buttons back after they were disabled
            // above.
            setAllButtonEnabled(true);
        }
    }
    return true;
}

void NewChapterButtonLayer::onEnter()
{
    ButtonBaseLayer::onEnter();
    // A package opened on an earlier visit is shown open at once. This has to wait for onEnter
    // because the background layer is found through getParent(), and there is no parent yet while
    // the layer is being created.
    if (GameData::shareInstance()->hasOpenChapterByCoinOrFBHelp)
        updatepChapterPackageUI();
}

void NewChapterButtonLayer::onGetRequestAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<RequestListAPI*>(object);
    if (!call)
        return;
    requests = call->getRequestList();
    if (!requests.empty() && mailBadge) {
        mailBadge->setVisible(true);
        mailBadgeLabel->setString(std::to_string(requests.size()));
    }
    // The status call follows the request list, so the panel's helpers are loaded after the mail
    // badge has been brought up to date.
    updateUI();
}

void NewChapterButtonLayer::updateUI()
{
    // Offline this does nothing, and no reply will come. onRefreshButtonClicked therefore checks
    // the network itself before it puts up the loading overlay.
    if (NetworkStatusCheckerUtils::isNetworkAvailable())
        UserStatusAPI::create()->start();
}

void NewChapterButtonLayer::onUserStatusAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<UserStatusAPI*>(object);
    if (!call)
        return;
    ButtonBaseLayer::onUserStatusAPIComplete(object);
    removeLoadingLayer();
    // Under the chapter tutorial the real buttons wait for one of its copies.
    if (!guide)
        setAllButtonEnabled(true);
    GameData* progress = GameData::shareInstance();
    // Once the package is open the helpers no longer matter, and leaving here keeps the opened
    // panel from getting new pictures on top.
    if (progress->hasOpenChapterByCoinOrFBHelp)
        return;
    chapterInfo = call->getChapterInfo();
    // Position i in this list is also the tag of helper i's picture and the index a finished
    // download reports. The three must stay in step, so the list is rebuilt from the start with
    // each reply.
    helperPictureUrls.clear();
    for (std::size_t i = 0; i < chapterInfo.helpers.size(); ++i) {
        const std::string& url = chapterInfo.helpers[i].headpic;
        helperPictureUrls.push_back(url);
        // A helper beyond the third shares the last present: for i = 4 the smaller of 4 and 2
        // picks presents[2], so the array is never overrun.
        stage::Sprite* present = presents[std::min<std::size_t>(i, kHelpersNeeded - 1)];
        const float width = present->getContentSize().width;
        if (stage::Sprite* frame = stage::Sprite::create("view_white_background.png")) {
            scaleToWidth(frame, width - 25);
            frame->setPosition(present->getPosition());
            descriptionBackground->addChild(frame);
        }
        stage::Sprite* picture = stage::Sprite::create();
        // When no picture can be fitted the sprite is not added, but its address is already in the
        // list, so the following helpers keep their numbers.
        if (!fitFriendPicture(picture, url, width - 30))
            continue;
        picture->setName("newChapterHelper" + std::to_string(i));
        picture->setPosition(present->getPositionX(), present->getPositionY() + 2);
        descriptionBackground->addChild(picture, 0, static_cast<int>(i));
    }
    // Three helpers or a payment already known to the server open the package. The flag is saved
    // before the panel changes, so a later visit finds it through onEnter, and no helper pictures
    // are downloaded in this case.
    if (chapterInfo.helpers.size() >= static_cast<std::size_t>(kHelpersNeeded) || chapterInfo.by_prop) {
        progress->hasOpenChapterByCoinOrFBHelp = true;
        progress->saveGameDataToLocal();
        updatepChapterPackageUI();
        return;
    }
    ZuImageDownloader::startMultiDownload(helperPictureUrls, downloadFolder, IMAGE_UPDATE_EVENT);
}

void NewChapterButtonLayer::onImageDownloaderCallback(stage::Ref* object)
{
    auto* data = dynamic_cast<ImageNotificationData*>(object);
    // The index comes from outside this layer and is checked against the current list before it is
    // used.
    if (!data || data->index < 0 || static_cast<std::size_t>(data->index) >= helperPictureUrls.size())
        return;
    // Another screen's download with the same positions names other pictures.
    const std::string& url = helperPictureUrls[static_cast<std::size_t>(data->index)];
    if (data->url != url)
        return;
    auto* picture = dynamic_cast<stage::Sprite*>(descriptionBackground->getChildByTag(data->index));
    if (!picture)
        return;
    // Content width times scale is the width the picture has now; passing it on keeps the new
    // picture as wide as the old one, whatever size its file has.
    fitFriendPicture(picture, url, picture->getContentSize().width * picture->getScaleX());
}

void NewChapterButtonLayer::showAlert(const std::string& message)
{
    showSystemAlert(message, kDialogZOrder);
}

void NewChapterButtonLayer::onRefreshButtonClicked(stage::Ref*, stage::ControlEvent)
{
    // The buttons come back in onUserStatusAPIComplete when the reply arrives, unless the tutorial
    // is up.
    setAllButtonEnabled(false);
    if (!networkOrAlert(kDialogZOrder))
        return;
    addLoadingLayer();
    updateUI();
}

void NewChapterButtonLayer::onHelpByFbButtonClicked(stage::Ref*, stage::ControlEvent)
{
    if (!networkOrAlert(kDialogZOrder)) {
        setAllButtonEnabled(false);
        return;
    }
    // Asking friends needs a signed-in account. Without a token only the sign-in box opens and no
    // request is sent; if the box cannot be made, the buttons are given back because nothing would
    // cover them.
    if (Player::shareInstance()->facebookToken.empty()) {
        setAllButtonEnabled(false);
        if (FbMessageBoxLayer* signIn = FbMessageBoxLayer::create(kStageName, nullptr))
            addChild(signIn, kDialogZOrder);
        else
            setAllButtonEnabled(true);
        return;
    }
    // The second callback carries the flow on: onGetFacebookUserID passes the chosen ids to
    // FreeBiteRequestAPI, whose completion shows the sent message. The first one is ignored.
    FacebookUtils::sendRequest(
        new FacebookCallback<NewChapterButtonLayer>(this, &NewChapterButtonLayer::onGetHelpConfirm),
        new StringCallback<NewChapterButtonLayer>(this, &NewChapterButtonLayer::onGetFacebookUserID), "open",
        kRequestMessage, kRequestTitle, const_cast<char*>(kStageName));
}

void NewChapterButtonLayer::onGetFacebookUserID(std::string ids)
{
    FreeBiteRequestAPI::create(ids)->start();
}

void NewChapterButtonLayer::onGetHelpConfirm(std::int32_t, void*)
{
}

void NewChapterButtonLayer::onFreeBiteRequestAPIComplete(stage::Ref*)
{
    setAllButtonEnabled(false);
    showAlert(kSentMessage);
}

void NewChapterButtonLayer::onHelpByCoinButtonClicked(stage::Ref*, stage::ControlEvent)
{
    // One payment at a time: the chapter tutorial gives the buttons back while the call runs.
    if (paymentRunning)
        return;
    setAllButtonEnabled(false);
    if (!networkOrAlert(kDialogZOrder))
        return;
    // A balance equal to the price is enough. This only looks at the stored number; the amount
    // that counts is the one the reply brings.
    if (Player::shareInstance()->coins < kOpenChapterPrice) {
        if (ItemAlertMessageBoxLayer* alert = ItemAlertMessageBoxLayer::create("System", kNotEnoughGoldMessage))
            addChild(alert, kDialogZOrder);
        return;
    }
    // Set only after the checks that can return early, so a refused press does not block the next
    // one. onUseItemAPIComplete and onErrorHandle clear it.
    paymentRunning = true;
    UseItemAPI::create(kStageName, kOpenChapterItem)->start();
}

void NewChapterButtonLayer::onUseItemAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<UseItemAPI*>(object);
    if (!call)
        return;
    paymentRunning = false;
    Player* player = Player::shareInstance();
    // The new balance is taken from the reply, not computed by subtracting the price, so the
    // stored coins follow the server.
    player->coins = call->getCoins();
    player->saveDataToLocal();
    setCoin(player->coins);
    GameData* progress = GameData::shareInstance();
    progress->hasOpenChapterByCoinOrFBHelp = true;
    // Progress is stored before the panel changes, so a payment is not forgotten if the player
    // leaves during the animation.
    progress->saveGameDataToLocal();
    setAllButtonEnabled(true);
    updatepChapterPackageUI();
}

void NewChapterButtonLayer::updatepChapterPackageUI()
{
    // Once per layer: a status reply or a payment after the package opened changes nothing.
    if (packageOpened)
        return;
    packageOpened = true;
    // The background is a sibling, looked up by tag in the shared parent. If it is not there, the
    // panel still changes to its opened state without the animation.
    if (auto* background = dynamic_cast<NewChapterBackgroundLayer*>(
            getParent() ? getParent()->getChildByTag(NewChapterScene::kBackgroundLayerTag) : nullptr))
        background->runOpenPackageAnimation();

    // The reward coin for the helpers, "x 30", at the right end of the detail line.
    const stage::Size d = descriptionBackground->getContentSize();
    stage::Sprite* coin = stage::Sprite::create("view_coin.png");
    if (coin) {
        coin->setName("newChapterRewardCoin");
        scaleToWidth(coin, kRewardCoinWidth);
        coin->setPosition(d.width - kRewardRowWidth, kOpenedDetailY);
        coin->setVisible(false);
        stage::Label* reward = stage::Label::create("x 30", "Thonburi", 30);
        reward->setName("newChapterRewardLabel");
        reward->setColor(kPanelTextColour);
        // As a child the label inherits the coin's scale, and this cancels it. With a coin scale
        // of 0.5 the label gets 2 and shows at its natural size, and the offset 40 / 0.5 = 80
        // becomes 40 points on the panel.
        reward->setScale(1 / coin->getScaleX());
        const stage::Size c = coin->getContentSize();
        reward->setPosition(c.width + 40 / coin->getScaleX(), c.height / 2);
        coin->addChild(reward);
    }

    playButton = makeButton("playButton", "button_play_normal.png", "button_play_pressed.png",
                            &NewChapterButtonLayer::onPlayButtonClicked);
    if (playButton) {
        playButton->setPosition(size.width / 2, 0.35f * size.height);
        // Passes the button's opacity on to its children, so the whole button fades in together,
        // from second 2 to second 4.
        playButton->setCascadeOpacityEnabled(true);
        playButton->setOpacity(0);
        playButton->runAction(stage::Sequence::create(stage::DelayTime::create(2), stage::FadeIn::create(2)));
    }

    // Fewer than three addresses means that the chapter was paid for or had been opened before
    // this visit, when the list is still empty. Only three helpers bring the thanks and the reward
    // coin.
    if (helperPictureUrls.size() < static_cast<std::size_t>(kHelpersNeeded)) {
        messageLabel->setString("New stage opened.");
        detailLabel->setString("Take on more quizzes!");
    } else {
        messageLabel->setString("They opened the stage for you!");
        detailLabel->setString("Everyone will be rewarded.");
        if (coin)
            coin->setVisible(true);
    }
    // The action buttons leave the panel's lower part: the detail line goes under the presents,
    // making room for the reward coin when it shows.
    const bool rewarded = coin && coin->isVisible();
    // On a panel 600 wide, the coin leaves 600 - 40 - 130 = 430 for the text, centred at 20 + 215
    // = 235. Without it the line is 560 wide and centred at 300.
    const float lineWidth = d.width - kPanelTextMargin - (rewarded ? kRewardRowWidth : 0);
    detailLabel->setPosition((kPanelTextMargin / 2) + lineWidth / 2, kOpenedDetailY);
    detailLabel->setVisible(true);
    // Both labels have new texts, so the fitting done for the earlier message no longer holds and
    // is repeated.
    shrinkLabelToWidth(messageLabel, d.width - kPanelTextMargin);
    shrinkLabelToWidth(detailLabel, lineWidth);

    helpByFbButton->setVisible(false);
    helpByCoinButton->setVisible(false);
    refreshButton->setVisible(false);
    if (coin)
        descriptionBackground->addChild(coin);
    if (playButton)
        addChild(playButton);

    host::AnalyticsRecorder::shared().logEvent("openBoxEvent", { { "player_level", Player::shareInstance()->level } });
}

void NewChapterButtonLayer::onPlayButtonClicked(stage::Ref*, stage::ControlEvent)
{
    setAllButtonEnabled(false);
    if (!networkOrAlert(kDialogZOrder))
        return;
    Player* player = Player::shareInstance();
    // Skips the advertisement and the server call, so a second press does not ask the server to
    // open the same chapter again.
    if (player->chapterOpened) {
        // Opened on the server by an earlier press whose pack did not arrive: only the pack is
        // missing.
        startChapter();
        return;
    }
    if (!player->isPremiumUser)
        VponUtils::showAdMobInterstitialAd();
    ZuQuestionFileDownloader::downloadQuestions(QUESTION_FILE_EVENT_NAME);
    // The board waits only for this call: onOpenChapterAPIComplete goes on to startChapter, which
    // checks for the question file itself.
    OpenChapterAPI::create()->start();
}

void NewChapterButtonLayer::onOpenChapterAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<OpenChapterAPI*>(object);
    if (!call)
        return;
    // The opened chapter is recorded before the board or its file is tried. If that fails, the
    // next press on play can go straight to startChapter.
    call->keepOpenedChapter();
    startChapter();
}

void NewChapterButtonLayer::startChapter()
{
    // The board is never shown without its question: when the chapter's file is not in the
    // question folder yet, its pack is fetched first under the loading overlay.
    const int level = playerLevel();
    const std::string file = Question::shareInstance()->getQuestionDir() + Question::questionFileName(level);
    // Opening for reading serves as the test that the file exists; it is closed at once.
    if (std::FILE* opened = std::fopen(file.c_str(), "r")) {
        std::fclose(opened);
        if (!ScreenConnections::replaceWithGameScene(level)) {
            setAllButtonEnabled(true);
            showAlert(kProblemConnecting);
        }
        return;
    }
    // Level 41 gives chapter 2, whose address is packs[1]. A list too short for the chapter ends
    // in the alert instead of a read past its end.
    const int chapter = (level - 1) / Question::kQuestionsPerChapter + 1;
    const std::vector<std::string>& packs = GameData::shareInstance()->chapterFilesUrlList;
    if (chapter < 1 || static_cast<std::size_t>(chapter) > packs.size()) {
        stage::log("no pack address for chapter %d", chapter);
        showAlert(kProblemConnecting);
        return;
    }
    addLoadingLayer();
    // Set before the download starts, so that its notification finds the flag in place however
    // soon it arrives.
    waitingForChapterFile = true;
    ZuQuestionFileDownloader::downloadFile(packs[static_cast<std::size_t>(chapter) - 1], CHAPTER_FILE_EVENT_NAME);
}

void NewChapterButtonLayer::onChapterFileDownloadCallback(stage::Ref*)
{
    // The same notification can be posted for a download that this layer did not ask for; without
    // the flag it would start the chapter unasked.
    if (!waitingForChapterFile)
        return;
    // Cleared before startChapter runs, because that call sets it again if the file is still not
    // in the folder.
    waitingForChapterFile = false;
    removeLoadingLayer();
    startChapter();
}

void NewChapterButtonLayer::onChapterFileDownloadFailedCallback(stage::Ref*)
{
    if (!waitingForChapterFile)
        return;
    waitingForChapterFile = false;
    removeLoadingLayer();
    // The chapter stays opened, so only the file has to be fetched on the next try.
    showAlert(kProblemConnecting);
}

void NewChapterButtonLayer::setAllButtonEnabled(bool enabled)
{
    ButtonBaseLayer::setAllButtonEnabled(enabled);
    // playButton is null until the package opens, and the others are null early in initialisation,
    // hence the test on each.
    for (ZuControlButton* button : { helpByFbButton, helpByCoinButton, refreshButton, playButton }) {
        if (button)
            button->setEnabled(enabled);
    }
}

void NewChapterButtonLayer::onErrorHandle(stage::Ref* object)
{
    ButtonBaseLayer::onErrorHandle(object);
    auto* call = dynamic_cast<APIBase*>(object);
    // A failed payment must release the flag too, or the coin button would ignore presses for as
    // long as the layer lives.
    if (dynamic_cast<UseItemAPI*>(object))
        paymentRunning = false;
    // For this status the player is offered a way to earn coins, and the buttons are enabled first
    // so that they work on return. A null or foreign object leaves call null and is left to the
    // base class.
    if (call && call->getStatusCode() == kOfferWallStatus) {
        setAllButtonEnabled(true);
        OfferWallUtils::showTapjoyOfferWall(Player::shareInstance()->uid.c_str());
    }
}
