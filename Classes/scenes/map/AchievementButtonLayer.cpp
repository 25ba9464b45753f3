/*
 * Offers the player two ways on from a result: posting it or going to the next question, and
 * follows a post from the press to the host's answer. A press on the post button disables the
 * buttons, then opens a sign-in dialog or gives the host a message, picture, link and callback.
 * The answer reaches onFBPostComplete, which enables the buttons again and logs an event for a
 * successful post. The user data changes owner on the way, from the press handler to the callback
 * and then to onFBPostComplete, which frees it.
 */
#include "scenes/map/AchievementButtonLayer.h"

#include "frame/Callbacks.h"
#include "frame/FacebookUtils.h"
#include "frame/GamePages.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/ScreenConnections.h"
#include "frame/VponUtils.h"
#include "model/Player.h"
#include "model/Question.h"
#include "social/FbMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "host/AnalyticsRecorder.h"
#include "stage/Director.h"
#include "stage/JsonTree.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The host answers a post later, on the main thread; the layer may have gone by then. The
// callback owns the post's user data until the answer hands it on; a host that never takes the
// post (the callback is deleted unanswered) gives the buttons back.
class PostAnswer : public FacebookCallbackBase {
public:
    PostAnswer(AchievementButtonLayer* layer, std::unique_ptr<std::string> data)
        : layer(layer)
        , data(std::move(data))
    {
    }
    ~PostAnswer() override
    {
        // After an answer onFBPostComplete has already enabled the buttons, so only an unanswered
        // callback does it here. The weak pointer gives null once the layer has gone.
        if (AchievementButtonLayer* target = answered ? nullptr : layer.get())
            target->setAllButtonEnabled(true);
    }
    void* userData() const { return data.get(); }
    void operator()(std::int32_t result, void* userData) override
    {
        answered = true;
        // Ownership moves on only if the host returns the pointer it was given. With a different
        // pointer the layer receives null and logs no event, and the string is freed with this
        // object.
        std::unique_ptr<std::string> text = userData == data.get() ? std::move(data) : nullptr;
        // If the layer has gone, text is not released and frees the string when this call ends.
        if (AchievementButtonLayer* target = layer.get())
            target->onFBPostComplete(result, text.release());
    }

private:
    stage::WeakPtr<AchievementButtonLayer> layer;
    std::unique_ptr<std::string> data;
    bool answered = false;
};

// The result code of a successful post; with another code the buttons come back but no event is
// logged.
constexpr std::int32_t kPosted = 0;

} // namespace

AchievementButtonLayer* AchievementButtonLayer::create()
{
    auto* layer = new AchievementButtonLayer;
    return stage::autoreleaseIfInitialised(layer, layer->initButtons());
}

bool AchievementButtonLayer::initButtons()
{
    if (!initWithBonusButton(false))
        return false;
    setName("achievementButtonLayer");
    const float width = stage::Director::getInstance().getVisibleSize().width;
    shareButton = ZuControlButton::createControlButtonForNon9Patch(
        nullptr, "button_share_and_continue_normal.png", nullptr, "button_share_and_continue_pressed.png", nullptr);
    continueButton = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_continue_normal.png", nullptr,
                                                                      "button_continue_pressed.png", nullptr);
    if (!shareButton || !continueButton)
        return false;
    // The buttons sit 110 to either side of the centre: a width of 640 puts them at 210 and 430.
    shareButton->setPosition(width / 2 - 110, 45);
    shareButton->setName("achievementShareButton");
    shareButton->addTargetWithActionForControlEvents(this, &AchievementButtonLayer::onShareToFbButtonCliked,
                                                     stage::ControlEvent::TouchUpInside);
    continueButton->setPosition(width / 2 + 110, 45);
    continueButton->setName("achievementContinueButton");
    continueButton->addTargetWithActionForControlEvents(this, &AchievementButtonLayer::onContinueButtonClicked,
                                                        stage::ControlEvent::TouchUpInside);
    addChild(shareButton);
    addChild(continueButton);
    return true;
}

void AchievementButtonLayer::setAllButtonEnabled(bool enabled)
{
    ButtonBaseLayer::setAllButtonEnabled(enabled);
    // Both pointers are null until initButtons has set them, so an earlier call reaches only the
    // base class.
    for (ZuControlButton* button : { shareButton, continueButton })
        if (button)
            button->setEnabled(enabled);
}

void AchievementButtonLayer::onContinueButtonClicked(stage::Ref*, stage::ControlEvent)
{
    const Player* player = Player::shareInstance();
    if (!player->isPremiumUser)
        VponUtils::showAdMobInterstitialAd();
    ScreenConnections::replaceWithGameScene(std::atoi(player->level.c_str()));
}

std::string AchievementButtonLayer::postMessage(float won)
{
    char text[96];
    // A won of 0.875 reads "87.50%". snprintf cuts a longer text to fit the array, terminator
    // included.
    std::snprintf(text, sizeof text, "I beat %.2f%% of all players in BonBrix. Come try it yourself!",
                  static_cast<double>(won) * 100);
    return text;
}

std::string AchievementButtonLayer::postPicture()
{
    const int level = std::atoi(Player::shareInstance()->level.c_str());
    stage::JsonTree tree;
    // Integer division groups the levels by chapter: levels 1 to kQuestionsPerChapter read file
    // "q1", and the next level reads "q2".
    if (!Question::readQuestionFile("q" + std::to_string((level - 1) / Question::kQuestionsPerChapter + 1), tree))
        return {};
    auto box = tree.root().get("chapters").at(1).at(2).getString();
    // Without a box name the result is empty, and the press handler still posts, with an empty
    // picture address.
    if (!box || box->empty())
        return {};
    return GamePages::sharePicture("img/new_stage/chocolate_box/" + std::string(*box));
}

void AchievementButtonLayer::onShareToFbButtonCliked(stage::Ref*, stage::ControlEvent)
{
    auto data = std::make_unique<std::string>(kPostPosition);
    // Done before either path is chosen, so that a second press cannot start another post or
    // dialog.
    setAllButtonEnabled(false);
    const Player* player = Player::shareInstance();
    if (player->facebookToken.empty()) {
        // With no dialog on screen and no post under way nothing else would give the buttons back,
        // so a failed creation does it here.
        if (FbMessageBoxLayer* dialog = FbMessageBoxLayer::create(*data, nullptr))
            addChild(dialog);
        else
            setAllButtonEnabled(true);
        return;
    }
    const std::string message = postMessage(player->won);
    const std::string picture = postPicture();
    const std::string link = GamePages::applicationPage();
    // The string has moved into the callback and data is now null, so the pointer for the host has
    // to come from answer->userData().
    auto* answer = new PostAnswer(this, std::move(data));
    FacebookUtils::postProgressToFB(answer, link.c_str(), picture.c_str(), message.c_str(), answer->userData());
}

void AchievementButtonLayer::onFBPostComplete(std::int32_t code, void* data)
{
    // Owned from the first line, so the early return below frees the string too.
    std::unique_ptr<std::string> text(static_cast<std::string*>(data));
    setAllButtonEnabled(true);
    if (code != kPosted || !text)
        return;
    host::AnalyticsRecorder::shared().logEvent("postFeedEvent", { { "question", *text } });
    GoogleAnalyticsUtils::sendEvent("postFeedEvent", "question", text->c_str(), 1);
}
