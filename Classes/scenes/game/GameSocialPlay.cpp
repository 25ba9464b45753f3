/*
 * Runs the friends' side of the question board from a child node that of() finds or makes. Presses
 * start server calls or social network requests, and the answers come back as notifications or
 * callbacks, so the handlers that touch the board look it up again through getBoard. A count reply
 * picks the bite button's mode; a used bite eats pieces, draws the friend's picture, starts its
 * download and asks for the count again. Presses that need the server switch the board's buttons
 * off first, and later steps give them back.
 */
#include "scenes/game/GameSocialPlay.h"

#include "api/FreeBiteCountAPI.h"
#include "api/FreeBiteRequestAPI.h"
#include "api/FreeBiteUseAPI.h"
#include "download/ZuImageDownloader.h"
#include "frame/Callbacks.h"
#include "frame/FacebookUtils.h"
#include "frame/GamePages.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationHandler.h"
#include "frame/NotificationNames.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/GameBackgroundLayer.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameConnections.h"
#include "scenes/game/QuestionBoard.h"
#include "social/FbMessageBoxLayer.h"
#include "social/SharePlatformLayer.h"
#include "Utils/FriendPicture.h"
#include "Utils/KeptCallback.h"
#include "Utils/ZuControlButton.h"

#include "stage/AudioEngine.h"
#include "stage/Label.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kNothingToBiteMessage = "There are no wrong letters left to bite!";
constexpr const char* kHelperBackgroundPicture = "view_white_background.png";
constexpr const char* kBiteSound = "bite.mp3";
constexpr const char* kSignInPosition = "GameStage";
constexpr int kHelperPictureTag = 0;

// The result of a request or a post. It also owns the question's stored answer, the opaque value
// the host hands back with the result: the handler reads the answer this object keeps, whatever
// value comes back, and the answer goes with the callback when the host deletes it (answered or
// not).
class SocialResult : public FacebookCallbackBase {
public:
    using Method = void (GameSocialPlay::*)(std::int32_t, void*);
    // The text is moved to the heap so that its address stays the same for as long as this object
    // lives; value() hands that address out.
    SocialResult(GameSocialPlay* target, Method method, std::string question)
        : target(target)
        , method(method)
        , question(std::make_unique<std::string>(std::move(question)))
    {
    }
    void* value() const { return question.get(); }
    void operator()(std::int32_t result, void*) override { (target.get()->*method)(result, question.get()); }

private:
    // A strong reference, so the node outlives a board that goes before the host has answered.
    stage::RefPtr<GameSocialPlay> target;
    Method method;
    std::unique_ptr<std::string> question;
};

const std::string& questionText(void* value)
{
    static const std::string none;
    return value ? *static_cast<const std::string*>(value) : none;
}

void logPlayerEvent(const char* name, host::AnalyticsRecorder::Parameters extra = {})
{
    host::AnalyticsRecorder::Parameters parameters { { "player_level", Player::shareInstance()->level } };
    parameters.insert(parameters.end(), extra.begin(), extra.end());
    host::AnalyticsRecorder::shared().logEvent(name, parameters);
}

// The event of a help request sent or a post made, to both services.
void logQuestionEvent(const char* name, const std::string& question, bool withLevel)
{
    // Help requests pass true and add the player's level; posts pass false and send the question
    // alone.
    if (withLevel)
        logPlayerEvent(name, { { "question", question } });
    else
        host::AnalyticsRecorder::shared().logEvent(name, { { "question", question } });
    GoogleAnalyticsUtils::sendEvent(name, question.c_str(), question.c_str(), 1);
}

// A free-bite call's reply and the board it is for. False when the notification's object is
// another call's or the board has gone with its scene: the handler then does nothing.
template <typename Call>
struct BoardReply {
    Call* call = nullptr;
    GameButtonLayer* board = nullptr;
    explicit operator bool() const { return call && board; }
};

template <typename Call>
BoardReply<Call> replyFor(stage::Ref* object, GameButtonLayer* board)
{
    return { dynamic_cast<Call*>(object), board };
}

} // namespace

void GameSocialPlay::connect()
{
    // The lambdas capture nothing, which lets them convert to plain function pointers; the node is
    // looked up from the board on each call.
    GameConnections::updateButtonBiteUI = [](GameButtonLayer* board) {
        if (GameSocialPlay* social = of(board))
            social->updateButtonBiteUI();
    };
    GameConnections::updateChocolateBiteByFree = [](GameButtonLayer* board) {
        if (GameSocialPlay* social = of(board))
            social->updateChocolateBiteByFree();
    };
    GameConnections::onHelpButtonClicked = [](GameButtonLayer* board) {
        if (GameSocialPlay* social = of(board))
            social->onHelpButtonClicked();
    };
    GameConnections::onFbShareButtonClicked = [](GameButtonLayer* board) {
        if (GameSocialPlay* social = of(board))
            social->onFbShareButtonClicked();
    };
}

GameSocialPlay* GameSocialPlay::of(GameButtonLayer* board)
{
    if (!board)
        return nullptr;
    // The search goes by type, so later calls reach the same node instead of adding a second one
    // that would answer the same notifications.
    for (stage::Node* child : board->getChildren()) {
        if (auto* found = dynamic_cast<GameSocialPlay*>(child))
            return found;
    }
    // new gives this function one reference. addChild takes the board's own, after which the local
    // one is released; when initFor fails, the release is the last one and deletes the node.
    auto* social = new GameSocialPlay();
    if (!social->initFor(board)) {
        social->release();
        return nullptr;
    }
    board->addChild(social);
    social->release();
    return social;
}

bool GameSocialPlay::initFor(GameButtonLayer*)
{
    if (!init())
        return false;
    setName(kName);
    // A notification's name does not prove whose call it answers, so each handler checks the type
    // of the object it is given.
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &GameSocialPlay::onFreeBiteCountAPIComplete, FREE_BITE_COUNT_API_NAME);
    centre->addObserver(this, &GameSocialPlay::onFreeBiteUseAPIComplete, FREE_BITE_USE_API_NAME);
    centre->addObserver(this, &GameSocialPlay::onFreeBiteRequestAPIComplete, FREE_BITE_REQUEST_API_NAME);
    centre->addObserver(this, &GameSocialPlay::onImageDownloaderCallback, IMAGE_UPDATE_EVENT);
    centre->addObserver(this, &GameSocialPlay::onErrorNotification, ERROR_DELEGATE_NAME);
    return true;
}

GameSocialPlay::~GameSocialPlay()
{
    stage::NotificationCenter::getInstance()->removeAllObservers(this);
}

GameButtonLayer* GameSocialPlay::getBoard() const
{
    // Looked up on each call rather than stored: a node without a parent gives null, which the
    // handlers take as the board having gone.
    return dynamic_cast<GameButtonLayer*>(getParent());
}

std::string GameSocialPlay::freeBiteCountText(int count)
{
    // 99 gives "X99" and 100 gives "X99+".
    return count > 99 ? std::string("X99+") : "X" + std::to_string(count);
}

std::string GameSocialPlay::sharePictureUrl(int pictureNumber)
{
    return GamePages::sharePicture("fb_img/" + GameBackgroundLayer::pictureFileName(pictureNumber));
}

int GameSocialPlay::pictureNumberOf(int questionNumber)
{
    const stage::JsonItem question = Question::shareInstance()->getQuestion(questionNumber);
    // "12" gives 12, and a text without a leading number gives 0 rather than an error.
    return static_cast<int>(std::strtol(QuestionBoard::questionMember(question, 0).c_str(), nullptr, 10));
}

// --- The bite button's two modes.

void GameSocialPlay::attachBiteHandler(bool free)
{
    GameButtonLayer* board = getBoard();
    ZuControlButton* bite = board ? board->getBiteButton() : nullptr;
    if (!bite)
        return;
    constexpr stage::ControlEvent click = stage::ControlEvent::TouchUpInside;
    // Both handlers are removed whichever was attached, so a change of mode or a repeated call
    // cannot leave two and make one tap spend both a free bite and coins.
    bite->removeTargetWithActionForControlEvents(board, &GameButtonLayer::onBiteButtonClickedByCoin, click);
    bite->removeTargetWithActionForControlEvents(this, &GameSocialPlay::onBiteButtonClickedByFree, click);
    if (free)
        bite->addTargetWithActionForControlEvents(this, &GameSocialPlay::onBiteButtonClickedByFree, click);
    else
        bite->addTargetWithActionForControlEvents(board, &GameButtonLayer::onBiteButtonClickedByCoin, click);
}

void GameSocialPlay::updateButtonBiteUI()
{
    if (!NetworkStatusCheckerUtils::isNetworkAvailable()) {
        attachBiteHandler(false);
        return;
    }
    // Until the reply reaches onFreeBiteCountAPIComplete or a failure reaches onErrorNotification,
    // the button keeps the handler it had.
    FreeBiteCountAPI::create()->start();
}

void GameSocialPlay::onFreeBiteCountAPIComplete(stage::Ref* object)
{
    const auto reply = replyFor<FreeBiteCountAPI>(object, getBoard());
    if (!reply)
        return;
    GameButtonLayer* board = reply.board;
    const int count = reply.call->getFreeBiteCount();
    Player* player = Player::shareInstance();
    player->freeBiteCount = count;
    player->saveDataToLocal();

    // A count of 3 shows "X3" and hides the price and coin; 0 does the reverse. A label or icon
    // the board lacks is skipped, and the handler is still switched.
    const bool free = count >= 1;
    if (stage::Label* label = board->getFreeBiteCountLabel()) {
        label->setVisible(free);
        if (free)
            label->setString(freeBiteCountText(count));
    }
    if (stage::Label* price = board->getBitePriceLabel())
        price->setVisible(!free);
    if (stage::Sprite* coin = board->getBiteCoinIcon())
        coin->setVisible(!free);
    attachBiteHandler(free);
    // The play tutorial copies the button's new state.
    NotificationHandler::postNotificationOnMainThread(UPDATE_BITE_BUTTON_EVENT_NAME);
}

void GameSocialPlay::onErrorNotification(stage::Ref* object)
{
    // The count did not come: until it does, the button buys bites with coins rather than doing
    // nothing.
    if (dynamic_cast<FreeBiteCountAPI*>(object))
        attachBiteHandler(false);
}

void GameSocialPlay::onBiteButtonClickedByFree(stage::Ref*, stage::ControlEvent)
{
    GameButtonLayer* board = getBoard();
    if (!board)
        return;
    // Off before the checks, so a second tap cannot start another bite meanwhile. Both refusals
    // return with the buttons still off.
    board->setAllButtonEnabled(false);
    if (!board->hasAnswerCanBite()) {
        board->showAlert(kNothingToBiteMessage);
        return;
    }
    if (!board->networkOrAlert(GameButtonLayer::kDialogZOrder))
        return;
    // The overlay stays until onFreeBiteUseAPIComplete removes it; the pieces are eaten there,
    // once the server has answered.
    board->addLoadingLayer();
    FreeBiteUseAPI::create()->start();
}

void GameSocialPlay::onFreeBiteUseAPIComplete(stage::Ref* object)
{
    const auto reply = replyFor<FreeBiteUseAPI>(object, getBoard());
    if (!reply)
        return;
    GameButtonLayer* board = reply.board;
    board->removeLoadingLayer();
    board->setAllButtonEnabled(true);
    if (Player::shareInstance()->isSoundOn)
        stage::AudioEngine::getInstance()->playEffect(kBiteSound);

    const std::string helperUrl = reply.call->getHelper().headpic;
    // Returns the tags of the pieces it ate, which may be fewer than a full bite. The address goes
    // in too, so that a picture arriving later can be matched to these pieces.
    const std::vector<int> eaten = board->eatWrongPieces(QuestionBoard::BiteKind::Free, helperUrl);
    std::vector<std::string> downloads;
    for (int tag : eaten) {
        // Drawn at once from what is at hand; the download started below refreshes it through
        // onImageDownloaderCallback.
        if (ZuControlButton* piece = board->getPiece(tag))
            showHelperPicture(piece, helperUrl);
        downloads.push_back(helperUrl);
    }
    // With two wrong letters left and a bite of three, eaten.size() is 2: those two go and the
    // alert follows.
    if (eaten.size() < static_cast<std::size_t>(QuestionBoard::kBiteSize))
        board->showAlert(kNothingToBiteMessage);
    ZuImageDownloader::startMultiDownload(std::move(downloads), board->getWritableFolder(), IMAGE_UPDATE_EVENT);
    // The server's count has changed.
    updateButtonBiteUI();
}

// --- Friends' pictures on eaten pieces.

void GameSocialPlay::showHelperPicture(ZuControlButton* piece, const std::string& url) const
{
    // Collected first and removed afterwards, because removing a child while walking the list it
    // is in would upset the walk.
    std::vector<stage::Node*> earlier;
    for (stage::Node* child : piece->getChildren()) {
        if (child->getName() == "helperBackground" || child->getName() == "helperPicture")
            earlier.push_back(child);
    }
    for (stage::Node* child : earlier)
        child->removeFromParent();
    const stage::Size size = piece->getContentSize();
    const stage::Vec2 centre { size.width / 2, size.height / 2 + 2 };
    // Scales by width alone, keeping the proportions: on a piece 100 wide the picture is to be 85,
    // so an image 170 wide gets a scale of 0.5. The card, 90 wide, is added first and shows as a
    // border.
    auto place = [&](stage::Sprite* sprite, float width, const char* name) {
        const float own = sprite->getContentSize().width;
        // An image without a width keeps its scale, which avoids dividing by zero.
        if (own > 0)
            sprite->setScale(width / own);
        sprite->setPosition(centre);
        sprite->setName(name);
        piece->addChild(sprite);
    };
    if (stage::Sprite* card = stage::Sprite::create(kHelperBackgroundPicture))
        place(card, size.width - 10, "helperBackground");
    stage::Sprite* picture = stage::Sprite::create();
    // When no picture can be fitted the sprite is not added, and the piece shows the white card
    // alone.
    if (fitFriendPicture(picture, url, size.width - 15)) {
        picture->setTag(kHelperPictureTag);
        place(picture, size.width - 15, "helperPicture");
    }
}

void GameSocialPlay::updateChocolateBiteByFree()
{
    GameButtonLayer* board = getBoard();
    if (!board)
        return;
    const QuestionBoard& state = board->getBoard();
    // Two parallel lists: the address at index i belongs to the piece whose tag is at index i.
    const std::vector<int32_t>& tags = state.getBiteByFree();
    const std::vector<std::string>& urls = state.getHelperUrls();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        ZuControlButton* piece = board->getPiece(tags[i]);
        if (!piece)
            continue;
        piece->setEnabled(false);
        showHelperPicture(piece, i < urls.size() ? urls[i] : std::string());
    }
}

void GameSocialPlay::onImageDownloaderCallback(stage::Ref* object)
{
    auto* data = dynamic_cast<ImageNotificationData*>(object);
    GameButtonLayer* board = getBoard();
    if (!data || !board)
        return;
    // Every piece eaten with this friend's picture shows it (a batch repeats the address once
    // per eaten piece).
    const QuestionBoard& state = board->getBoard();
    const std::vector<int32_t>& tags = state.getBiteByFree();
    const std::vector<std::string>& urls = state.getHelperUrls();
    // Stops at the shorter list, as a tag without an address has nothing to match.
    for (std::size_t i = 0; i < tags.size() && i < urls.size(); ++i) {
        if (urls[i] != data->url)
            continue;
        ZuControlButton* piece = board->getPiece(tags[i]);
        // A piece without a picture sprite is passed over. The sprite is refitted in place, so the
        // card and the position stay as they were.
        auto* picture = piece ? dynamic_cast<stage::Sprite*>(piece->getChildByTag(kHelperPictureTag)) : nullptr;
        if (picture)
            fitFriendPicture(picture, data->url, piece->getContentSize().width - 15);
    }
}

// --- Asking friends for help.

GameButtonLayer* GameSocialPlay::boardForServerPress() const
{
    GameButtonLayer* board = getBoard();
    if (!board)
        return nullptr;
    // Off before the network check. When null is returned they stay off, and the callers return
    // without touching them.
    board->setAllButtonEnabled(false);
    return board->networkOrAlert(GameButtonLayer::kDialogZOrder) ? board : nullptr;
}

void GameSocialPlay::onHelpButtonClicked()
{
    GameButtonLayer* board = boardForServerPress();
    if (!board)
        return;
    // Without a token this press ends at the sign-in dialog and sends no request. If the dialog
    // cannot be made, the buttons come back so that the board is not left locked.
    if (Player::shareInstance()->facebookToken.empty()) {
        if (FbMessageBoxLayer* dialog = FbMessageBoxLayer::create(kSignInPosition, nullptr))
            board->addChild(dialog, GameButtonLayer::kDialogZOrder);
        else
            board->setAllButtonEnabled(true);
        return;
    }
    // The answer is copied at the press, so the event logged later names the question that was
    // asked about even if the board has changed.
    auto* result = new SocialResult(this, &GameSocialPlay::onGetHelpConfirm, board->getStoredAnswer());
    auto* friends = new KeptCallback<StringCallback<GameSocialPlay>>(this, &GameSocialPlay::onGetFacebookUserID);
    // One request brings two answers: its result goes to onGetHelpConfirm, the friends' ids to
    // onGetFacebookUserID. value() points into result, so it is valid while that callback exists.
    FacebookUtils::sendRequest(result, friends, "bite", kHelpMessage, kHelpTitle, result->value());
}

void GameSocialPlay::onGetHelpConfirm(std::int32_t result, void* value)
{
    GameButtonLayer* board = getBoard();
    if (result == kSocialDone) {
        // The buttons stay disabled until the request call's alert is closed.
        logQuestionEvent("sendBiteInviteEvent", questionText(value), true);
        return;
    }
    // Code 2 alone counts as a cancel; another code that is not 0 is a failure and logs no event.
    if (result == kSocialCancelled)
        logPlayerEvent("sendBiteInviteCancelEvent");
    // Cancelled, or the social network failed to send it: the board is played on.
    if (board)
        board->setAllButtonEnabled(true);
}

void GameSocialPlay::onGetFacebookUserID(std::string ids)
{
    // Tells the server which friends were asked. Its reply comes to onFreeBiteRequestAPIComplete,
    // whose alert ends the flow that the help button began.
    if (getBoard())
        FreeBiteRequestAPI::create(ids)->start();
}

void GameSocialPlay::onFreeBiteRequestAPIComplete(stage::Ref* object)
{
    if (const auto reply = replyFor<FreeBiteRequestAPI>(object, getBoard()))
        reply.board->showAlert(reply.call->getSystemHelp() ? kFirstHelpSent : kHelpSent);
}

// --- Sharing.

void GameSocialPlay::onFbShareButtonClicked()
{
    GameButtonLayer* board = boardForServerPress();
    if (!board)
        return;
    auto* typed = new StringCallback<GameSocialPlay>(this, &GameSocialPlay::onPostPhotoToFB);
    // The sheet owns the callback and gives the board's buttons back when it closes.
    if (SharePlatformLayer* sheet = SharePlatformLayer::create(kShareSheetTitle, board->getQuestionNumber(), typed))
        board->addChild(sheet, GameButtonLayer::kDialogZOrder);
    else
        board->setAllButtonEnabled(true);
}

void GameSocialPlay::onPostPhotoToFB(std::string message)
{
    GameButtonLayer* board = getBoard();
    if (!board)
        return;
    // The picture has its own number in the question's data, so the question number cannot name
    // the file directly.
    const std::string picture = sharePictureUrl(pictureNumberOf(board->getQuestionNumber()));
    auto* result = new SocialResult(this, &GameSocialPlay::onFBPostConfirm, board->getStoredAnswer());
    FacebookUtils::postPhotoToFB(result, picture.c_str(), message.c_str(), "", result->value());
}

void GameSocialPlay::onFBPostConfirm(std::int32_t result, void* value)
{
    // Other results log nothing, and no button is touched, since the sheet gave them back when it
    // closed.
    if (result == kSocialDone)
        logQuestionEvent("postFeedEvent", questionText(value), false);
}
