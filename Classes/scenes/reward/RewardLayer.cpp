/*
 * Shows the result of a right answer and carries the player to the next screen. Confirm with
 * network runs a chain: the account update is sent, its reply starts a status call, and that reply
 * picks the destination and replaces the scene. Two flags mark which reply is awaited, because the
 * notifications are shared with other senders of the same calls. Without network, confirm raises
 * coins and level in the local profile and moves on at once. Both ways end in moveOn, with the
 * destination chosen by a static function that depends on its arguments alone.
 */
#include "scenes/reward/RewardLayer.h"

#include "api/UpdateAccountAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/GamePages.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "frame/VponUtils.h"
#include "host/AnalyticsRecorder.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/QuestionBoard.h"
#include "scenes/reward/FeedPost.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kFont = "Thonburi";
constexpr stage::Color3B kWhite { 255, 255, 255 };
constexpr stage::Color3B kExceedColour { 245, 184, 0 };
constexpr stage::Color3B kWonColour { 0, 255, 0 };
// The coins a right answer earns; the server pays the same for each question it moves on.
constexpr int kRewardCoins = 3;

// The profile keeps the level as text; text that does not start with a number reads as 0.
int currentLevel()
{
    return std::atoi(Player::shareInstance()->level.c_str());
}

stage::Label* makeLabel(const std::string& text, float size, stage::Color3B colour, const std::string& name)
{
    stage::Label* label = stage::Label::create(text, kFont, size);
    label->setColor(colour);
    label->setName(name);
    return label;
}

// Room between the words of a line, and kept free at each side of the screen.
constexpr float kWordGap = 20;
constexpr float kSideMargin = 16;

// `child` follows `parent` on its line, after a gap.
void appendOnLine(stage::Label* parent, stage::Label* child)
{
    // The position is in the parent's own space, so moving or scaling the first label of a line
    // carries the rest along.
    child->setAnchorPoint({ 0, 0 });
    child->setPosition(parent->getContentSize().width + kWordGap, 0);
    parent->addChild(child);
}

// A line of three labels (`first` centred at `x`, the others its children) kept inside the
// screen: moved in from an edge it would cross and, when it is wider than the screen, drawn
// smaller, so that a long number never pushes the last word out of sight.
void keepLineOnScreen(stage::Label* first, stage::Label* second, stage::Label* third, float x, float y,
                      float screenWidth)
{
    // Example on a screen 640 wide with x = 220 and words 160, 300 and 140 wide: the line is 640
    // with its gaps, the room 608, so the scale is 0.95. The left edge moves from 140 to 16, and
    // the first label is centred at 16 + 76 = 92. With a middle word of 100 the line is 440, fits,
    // and stays centred at 220.
    const float firstWidth = first->getContentSize().width;
    const float lineWidth
        = firstWidth + kWordGap + second->getContentSize().width + kWordGap + third->getContentSize().width;
    const float room = screenWidth - 2 * kSideMargin;
    const float scale = lineWidth > room ? room / lineWidth : 1.0f;
    float left = x - firstWidth / 2;
    left = std::min(left, screenWidth - kSideMargin - lineWidth * scale);
    // The left margin is applied last, so it wins should the two limits disagree through rounding.
    left = std::max(left, kSideMargin);
    first->setScale(scale);
    first->setPosition(left + firstWidth * scale / 2, y);
}

} // namespace

RewardLayer* RewardLayer::create()
{
    auto* layer = new RewardLayer();
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

RewardLayer::~RewardLayer()
{
    // Matches the two registrations in init, so that no notification reaches a destroyed layer.
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->removeObserver(this, UPDATE_ACCOUNT_API_NAME);
    centre->removeObserver(this, USER_STATUS_API_NAME);
}

bool RewardLayer::init()
{
    if (!initWithNamePrefix("reward"))
        return false;
    setName("rewardLayer");
    accountUpdated = false;
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &RewardLayer::onUpdateAccountAPIComplete, UPDATE_ACCOUNT_API_NAME);
    centre->addObserver(this, &RewardLayer::onUserStatusAPIComplete, USER_STATUS_API_NAME);
    addLabels();
    addReward();
    return true;
}

void RewardLayer::addLabels()
{
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    const Player* player = Player::shareInstance();

    stage::Label* correct = makeLabel("Correct!!", 75, kWhite, "rewardCorrectLabel");
    correct->setPosition(visible.width / 2, visible.height - 110);

    stage::Label* beat = makeLabel("You beat", 40, kWhite, "rewardBeatLabel");
    stage::Label* exceed = makeLabel(std::to_string(player->exceed), 40, kExceedColour, "rewardExceedLabel");
    stage::Label* beatPlayers = makeLabel("players", 40, kWhite, "rewardBeatPlayersLabel");
    appendOnLine(beat, exceed);
    appendOnLine(exceed, beatPlayers);
    keepLineOnScreen(beat, exceed, beatPlayers, 220, visible.height - 230, visible.width);

    stage::Label* better = makeLabel("You did better than", 35, kWhite, "rewardBetterLabel");
    char percentage[32];
    // `won` is a fraction: 0.8734 is shown as "87.34%".
    std::snprintf(percentage, sizeof percentage, "%.2f%%", static_cast<double>(player->won) * 100);
    stage::Label* won = makeLabel(percentage, 35, kWonColour, "rewardWonLabel");
    stage::Label* betterPlayers = makeLabel("players", 35, kWhite, "rewardBetterPlayersLabel");
    appendOnLine(better, won);
    appendOnLine(won, betterPlayers);
    keepLineOnScreen(better, won, betterPlayers, 180, visible.height - 330, visible.width);

    // Just the first label of each line is added here; the other words already hang from it as
    // children.
    addChild(correct);
    addChild(beat);
    addChild(better);
}

void RewardLayer::addReward()
{
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    stage::Sprite* coin = stage::Sprite::create("view_coin.png");
    if (!coin)
        return;
    coin->setPosition(visible.width / 2 + 30, visible.height / 2);
    coin->setScale(1.5f);
    coin->setName("rewardCoin");
    const stage::Size own = coin->getContentSize();

    stage::Label* caption = makeLabel("Reward", 35, kWhite, "rewardCaptionLabel");
    // Anchored at its right end and placed left of the coin's origin, so the caption grows away
    // from the coin. The gap of 20 is in the coin's space and becomes 30 on screen.
    caption->setAnchorPoint({ 1, 0.5f });
    caption->setPosition(-20, own.height / 2);
    coin->addChild(caption);
    stage::Label* amount = makeLabel("x " + std::to_string(kRewardCoins), 50, kWhite, "rewardAmountLabel");
    amount->setAnchorPoint({ 0, 0.5f });
    amount->setPosition(own.width + 20, own.height / 2);
    coin->addChild(amount);
    addChild(coin);
}

void RewardLayer::recordAnalyticData()
{
    host::AnalyticsRecorder::shared().logEvent("successLevel2Event",
                                               { { "player_level", Player::shareInstance()->level } });
}

void RewardLayer::onConfirmButtonClicked(stage::Ref*, stage::ControlEvent)
{
    // Logged before the level is raised, so the event carries the level of the question just
    // answered.
    recordAnalyticData();
    VponUtils::removeAdMobBannerAd();
    // Worked out from the profile, which stays unchanged until the server replies; confirming
    // again after a failure therefore asks for the same level.
    const int nextLevel = currentLevel() + 1;
    if (!NetworkStatusCheckerUtils::isNetworkAvailable()) {
        confirmOffline(nextLevel);
        return;
    }
    addLoadingLayer();
    setAllButtonEnabled(false);
    // Set before the call starts, so that its reply is recognised however soon it comes.
    awaitingAccountUpdate = true;
    UpdateAccountAPI::create(std::to_string(nextLevel), Player::shareInstance()->name)->start();
}

void RewardLayer::confirmOffline(int nextLevel)
{
    // Kept locally; the session recovery pushes the level when the network comes back, and the
    // server then pays the same coins.
    Player* player = Player::shareInstance();
    // Example: 12 coins at level "7" become 15 coins at level "8". The profile is saved before the
    // scene changes, so the progress does not depend on the next screen.
    player->coins += kRewardCoins;
    player->level = std::to_string(nextLevel);
    player->saveDataToLocal();
    GameData::shareInstance()->ResetGameData();

    // No status call was made, hence the null; destinationOffline does not return Achievement, the
    // one destination that reads it.
    moveOn(destinationOffline(nextLevel, player->experienceLevel, player->gameOverLevel), nextLevel, nullptr);
}

void RewardLayer::onUpdateAccountAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<UpdateAccountAPI*>(object);
    // Drops objects of another type and updates that this layer did not ask for.
    if (!call || !awaitingAccountUpdate)
        return;
    awaitingAccountUpdate = false;
    Player* player = Player::shareInstance();
    // The server's values replace the local ones instead of being added to them, so the reward is
    // not counted twice.
    player->coins = call->getCoins();
    player->name = call->getName();
    player->level = std::to_string(call->getLevel());
    player->saveDataToLocal();
    // Opens the second step of the chain before the status call starts; onUserStatusAPIComplete
    // ignores replies while this is false.
    accountUpdated = true;
    UserStatusAPI::create()->start();
}

void RewardLayer::onUserStatusAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<UserStatusAPI*>(object);
    if (!call || !accountUpdated)
        return;
    // Once: a second status reply (another screen's, or the session recovery's) moves nothing.
    accountUpdated = false;
    Player* player = Player::shareInstance();
    player->exceed = call->getExceed();
    player->won = call->getWonPercent();
    player->chapterOpened = call->getChapterInfo().opened;
    player->saveDataToLocal();
    removeLoadingLayer();
    GameData::shareInstance()->ResetGameData();

    // Read after the update has stored the server's level, which decides the destination even if
    // it differs from the level that confirm sent.
    const int level = currentLevel();
    moveOn(destinationOnline(level, player->chapterOpened, player->experienceLevel,
                             NetworkStatusCheckerUtils::isNetworkAvailable()),
           level, call);
}

// Each path ends in a scene replacement. `status` may be null, in which case an achievement stop
// is skipped in favour of the question for `level`.
void RewardLayer::moveOn(Destination destination, int level, const UserStatusAPI* status)
{
    Player* player = Player::shareInstance();
    switch (destination) {
    case Destination::GameOver:
    case Destination::NewChapter:
        // The chapter after this question is closed (for the game over scene it already was).
        player->chapterOpened = false;
        player->saveDataToLocal();
        if (destination == Destination::GameOver ? ScreenConnections::replaceWithGameOverScene()
                                                 : ScreenConnections::replaceWithNewChapterScene())
            return;
        // A scene that is not there: the map, which shows the closed chapter's package.
        ScreenConnections::replaceWithMapScene();
        return;
    case Destination::Achievement:
        // A stop on the way: without it the game goes straight on.
        if (status && ScreenConnections::replaceWithAchievementScene(status->getRankingInfo(), status->gethelperInfo()))
            return;
        break;
    case Destination::NextQuestion: break;
    }
    // Reached for the next question and for an achievement scene that could not be shown.
    ScreenConnections::replaceWithGameScene(level);
}

void RewardLayer::onErrorHandle(stage::Ref* object)
{
    ZuLayerColor::onErrorHandle(object);
    const bool ownCall = dynamic_cast<UpdateAccountAPI*>(object) || dynamic_cast<UserStatusAPI*>(object);
    // Errors of other calls, or of these calls when this layer awaits none, have had the common
    // handling and must not disturb the flags or the buttons.
    if (!ownCall || (!awaitingAccountUpdate && !accountUpdated))
        return;
    // With both flags down, a late reply to the failed attempt is ignored and a new confirm starts
    // the chain from its beginning.
    awaitingAccountUpdate = false;
    accountUpdated = false;
    auto* call = dynamic_cast<APIBase*>(object);
    const int code = call->getStatusCode();
    // The common alert's closing gives the buttons back; without an alert they come back now.
    if (code != APIBase::kTokenRefused && errorMessageFor(code, call->getErrorMessage()).empty())
        setAllButtonEnabled(true);
}

void RewardLayer::onShareToFbButtonCliked(stage::Ref*, stage::ControlEvent)
{
    VponUtils::removeAdMobBannerAd();
    // Off until the post is answered, so that neither confirm nor a second share can run
    // meanwhile.
    setAllButtonEnabled(false);
    if (!FeedPost::readyToPost(this, "RewardStage"))
        return;
    const int level = currentLevel();
    const stage::JsonItem question = Question::shareInstance()->getQuestion(level);
    char picture[32];
    // The number is padded to five digits: 42 gives "fb_img/__00042.png". The buffer has room for
    // the longest int.
    std::snprintf(picture, sizeof picture, "fb_img/__%05d.png",
                  std::atoi(QuestionBoard::questionMember(question, 0).c_str()));
    // Unlike the daily bonus, this post carries the question's answer text. The callback receives
    // it as a unique_ptr, and the same text comes back as `value` in onFBPostConfirm.
    auto* callback = new FeedPost::PostCallback<RewardBaseLayer>(
        this, &RewardBaseLayer::onFBPostConfirm,
        std::make_unique<std::string>(QuestionBoard::questionMember(question, 1)));
    FeedPost::post(callback, callback->value(), GamePages::sharePicture(picture), FeedPost::beatLevelMessage(level));
}

// The order of the tests matters, as one level can meet several. Level 41 satisfies both the step
// of 40 and the step of 5, and leads to the new chapter; level 6 leads to the achievements when
// there is network, and level 7 to the next question. A closed chapter at or past the experience
// limit comes before them all, while an open one lets play continue beyond that limit.
RewardLayer::Destination RewardLayer::destinationOnline(int level, bool chapterOpened, int experienceLevel,
                                                        bool networkAvailable)
{
    if (level >= experienceLevel && !chapterOpened)
        return Destination::GameOver;
    if ((level - 1) % 40 == 0)
        return Destination::NewChapter;
    if ((level - 1) % 5 == 0 && networkAvailable)
        return Destination::Achievement;
    return Destination::NextQuestion;
}

// The limits are compared for equality and the chapter state plays no part. With limits 81 and
// 121, level 81 gives the game over scene although it also starts a block of 40. Level 86 gives
// the next question, as there is no achievement stop offline.
RewardLayer::Destination RewardLayer::destinationOffline(int level, int experienceLevel, int gameOverLevel)
{
    if (level == experienceLevel || level == gameOverLevel)
        return Destination::GameOver;
    if ((level - 1) % 40 == 0)
        return Destination::NewChapter;
    return Destination::NextQuestion;
}
