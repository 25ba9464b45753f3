/*
 * Lays out the game over buttons and runs what they start: buying the last chapter, opening the
 * store and fan pages, and sharing to the feed. A purchase runs across notifications: the press
 * checks network, earlier payment and coins, UseItemAPI takes the payment, its answer starts
 * OpenChapterAPI, and that answer moves on to the game scene. The member purchasing links these
 * steps, so that answers arriving while this layer has no purchase under way are ignored. The
 * progress flag hasOpenChapterByCoinOrFBHelp is saved locally and keeps a paid chapter from being
 * paid for twice. Failures of either call are handled in onErrorHandle.
 */
#include "scenes/reward/GameOverButtonLayer.h"

#include "api/OpenChapterAPI.h"
#include "api/UseItemAPI.h"
#include "frame/GamePages.h"
#include "frame/HostBridge.h"
#include "frame/NotificationNames.h"
#include "frame/OfferWallUtils.h"
#include "frame/ScreenConnections.h"
#include "host/AnalyticsRecorder.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/QuestionBoard.h"
#include "scenes/reward/FeedPost.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ItemAlertMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/NotificationCenter.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kClickSound = "button_click.mp3";
constexpr const char* kUsedPicture = "button_experience_pressed.png";

// The level is kept as text; atoi gives 0 for text that does not start with a number.
int currentLevel()
{
    return std::atoi(Player::shareInstance()->level.c_str());
}

} // namespace

GameOverButtonLayer* GameOverButtonLayer::create()
{
    auto* layer = new GameOverButtonLayer();
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

GameOverButtonLayer::~GameOverButtonLayer()
{
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->removeObserver(this, USE_ITEM_BY_OPEN_CHAPTER_API_NAME);
    centre->removeObserver(this, OPEN_CHAPTER_API_NAME);
}

bool GameOverButtonLayer::init()
{
    if (!initWithBonusButton(true))
        return false;
    setName("gameOverButtonLayer");
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &GameOverButtonLayer::onUseItemAPIComplete, USE_ITEM_BY_OPEN_CHAPTER_API_NAME);
    centre->addObserver(this, &GameOverButtonLayer::onOpenChapterAPIComplete, OPEN_CHAPTER_API_NAME);
    addButtons();
    return true;
}

void GameOverButtonLayer::addButtons()
{
    const Player* player = Player::shareInstance();
    const int level = currentLevel();
    // Equality with experienceLevel wins when both limits match. Were experienceLevel 300 and
    // gameOverLevel 330, level 300 would get the buying button, 330 the used picture without a
    // handler, and 310 no experience button.
    buysLastChapter = level == player->experienceLevel;
    // Between the two limits (a profile the scene does not expect) there is nothing to buy and
    // nothing to show as used: no experience button.
    const bool experienceShown = buysLastChapter || level == player->gameOverLevel;

    using Handler = void (GameOverButtonLayer::*)(stage::Ref*, stage::ControlEvent);
    struct ButtonRow {
        const char* name;
        const char* normalPicture;
        const char* pressedPicture;
        // Pointer to the member that receives the button, so one loop can fill four different
        // fields.
        ZuControlButton* GameOverButtonLayer::*field;
        float offset; // from H/4, upwards
        Handler handler; // none: the button only shows
        bool wanted;
        const char* sound;
    };
    const ButtonRow rows[] = {
        { "gameOverExperienceButton", buysLastChapter ? "button_experience_normal.png" : kUsedPicture, kUsedPicture,
          &GameOverButtonLayer::experienceButton, 90,
          buysLastChapter ? &GameOverButtonLayer::onExperienceButtonClicked : nullptr, experienceShown, nullptr },
        { "gameOverAppGradeButton", "button_app_grade_normal.png", "button_app_grade_pressed.png",
          &GameOverButtonLayer::appGradeButton, 0, &GameOverButtonLayer::onAppGradeButtonClicked, true, nullptr },
        { "gameOverFanPageButton", "button_fb_fans_link_normal.png", "button_fb_fans_link_pressed.png",
          &GameOverButtonLayer::fansLinkButton, -90, &GameOverButtonLayer::onFBFansLinkButtonClicked, true, nullptr },
        { "gameOverShareButton", "button_ending_share_normal.png", "button_ending_share_pressed.png",
          &GameOverButtonLayer::shareButton, -180, &GameOverButtonLayer::onShareToFbButtonCliked, true, kClickSound },
    };
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    for (const ButtonRow& row : rows) {
        if (!row.wanted)
            continue;
        ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(nullptr, row.normalPicture, nullptr,
                                                                                   row.pressedPicture, nullptr);
        if (!button)
            continue;
        // A quarter of the height is the base line: at a visible height of 960 the rows land at y
        // 330, 240, 150 and 60.
        button->setPosition(visible.width / 2, visible.height / 4 + row.offset);
        button->setName(row.name);
        if (row.handler)
            button->addTargetWithActionForControlEvents(this, row.handler, stage::ControlEvent::TouchUpInside);
        if (row.sound)
            button->addPlayEffect(row.sound);
        this->*row.field = button;
        addChild(button);
    }
}

void GameOverButtonLayer::setAllButtonEnabled(bool enabled)
{
    ButtonBaseLayer::setAllButtonEnabled(enabled);
    // A field stays null when its button was not wanted or could not be created, hence the test.
    for (ZuControlButton* button : { experienceButton, appGradeButton, fansLinkButton, shareButton }) {
        if (button)
            button->setEnabled(enabled);
    }
}

void GameOverButtonLayer::onExperienceButtonClicked(stage::Ref*, stage::ControlEvent)
{
    setAllButtonEnabled(false);
    if (!networkOrAlert())
        return;
    if (GameData::shareInstance()->hasOpenChapterByCoinOrFBHelp) {
        // Paid on an earlier visit whose opening did not complete: open it without paying again.
        purchasing = true;
        addLoadingLayer();
        openLastChapter();
        return;
    }
    // The locally held balance is tested before any request is sent; one equal to the price
    // passes.
    if (Player::shareInstance()->coins < kLastChapterPrice) {
        if (auto* alert = ItemAlertMessageBoxLayer::create("System", "Not enough gold"))
            addChild(alert);
        else
            setAllButtonEnabled(true);
        return;
    }
    // Set before the request starts, since onUseItemAPIComplete drops an answer that finds it
    // false.
    purchasing = true;
    addLoadingLayer();
    UseItemAPI::create("NewChapterStage", "4")->start();
}

void GameOverButtonLayer::onUseItemAPIComplete(stage::Ref* object)
{
    // The notification carries a plain Ref and is not addressed to this layer alone, so both the
    // type and purchasing are tested before the coins are touched.
    auto* call = dynamic_cast<UseItemAPI*>(object);
    if (!call || !purchasing)
        return;
    Player* player = Player::shareInstance();
    // The balance is taken from the call's answer, not worked out by subtracting the price here.
    player->coins = call->getCoins();
    player->saveDataToLocal();
    setCoin(player->coins);
    // Paid: until the opening completes, a new press opens the chapter without paying again.
    GameData* progress = GameData::shareInstance();
    progress->hasOpenChapterByCoinOrFBHelp = true;
    progress->saveGameDataToLocal();
    // The flag is saved before this request starts, so an opening that fails or is cut off can be
    // repeated from the button without payment. purchasing stays true, because the second answer
    // is tested against it too.
    openLastChapter();
}

void GameOverButtonLayer::openLastChapter()
{
    OpenChapterAPI::create()->start();
}

void GameOverButtonLayer::onOpenChapterAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<OpenChapterAPI*>(object);
    if (!call || !purchasing)
        return;
    // Cleared first, so a repeated notification cannot replace the scene twice.
    purchasing = false;
    call->keepOpenedChapter();
    ScreenConnections::replaceWithGameScene(currentLevel());
}

void GameOverButtonLayer::onAppGradeButtonClicked(stage::Ref*, stage::ControlEvent)
{
    openUrl(GamePages::storePage().c_str());
}

void GameOverButtonLayer::onFBFansLinkButtonClicked(stage::Ref*, stage::ControlEvent)
{
    host::AnalyticsRecorder::shared().logEvent("clickFanpageEvent");
    openUrl(GamePages::fanPage().c_str());
}

void GameOverButtonLayer::onShareToFbButtonCliked(stage::Ref*, stage::ControlEvent)
{
    setAllButtonEnabled(false);
    if (!FeedPost::readyToPost(this, "GameOverStage"))
        return;
    const int level = currentLevel();
    auto answer = std::make_unique<std::string>(
        QuestionBoard::questionMember(Question::shareInstance()->getQuestion(level), 1));
    // The callback owns the answer from here on; the value pointer handed to the host is valid
    // only as long as the callback lives.
    auto* callback = new FeedPost::PostCallback<GameOverButtonLayer>(this, &GameOverButtonLayer::onFBPostConfirm,
                                                                     std::move(answer));
    FeedPost::post(callback, callback->value(), GamePages::sharePicture("fb_img/level_max.png"),
                   FeedPost::beatLevelMessage(level));
}

// PostCallback passes its own answer as the value, so the cast to std::string matches; the string
// is freed with the callback and must not be kept.
void GameOverButtonLayer::onFBPostConfirm(std::int32_t result, void* value)
{
    setAllButtonEnabled(true);
    FeedPost::recordPost(result, static_cast<const std::string*>(value));
}

void GameOverButtonLayer::onErrorHandle(stage::Ref* object)
{
    ButtonBaseLayer::onErrorHandle(object);
    auto* call = dynamic_cast<APIBase*>(object);
    if (!call)
        return;
    const int code = call->getStatusCode();
    // Worked out before purchasing is cleared, because the last branch still needs to know whether
    // the failed call belonged to this layer's purchase.
    const bool ownCall = purchasing && (dynamic_cast<UseItemAPI*>(object) || dynamic_cast<OpenChapterAPI*>(object));
    if (ownCall)
        purchasing = false;
    if (code == -4) {
        setAllButtonEnabled(true);
        OfferWallUtils::showTapjoyOfferWall(Player::shareInstance()->uid.c_str());
        return;
    }
    // A refusal that shows no alert would leave the screen without buttons.
    if (ownCall && code != APIBase::kTokenRefused && errorMessageFor(code, call->getErrorMessage()).empty())
        setAllButtonEnabled(true);
}
