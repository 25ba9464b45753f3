/*
 * Takes a feed post from its preconditions to its record. A caller first asks readyToPost, then
 * hands post a callback and a text such as the one from beatLevelMessage, and passes the host's
 * result to recordPost. No state is kept here between the calls.
 */
#include "scenes/reward/FeedPost.h"

#include "frame/FacebookUtils.h"
#include "frame/GamePages.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "social/FbMessageBoxLayer.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ZuLayerColor.h"

#include <cstdio>

namespace FeedPost {

bool readyToPost(ZuLayerColor* layer, const std::string& position)
{
    if (!NetworkStatusCheckerUtils::isNetworkAvailable()) {
        // The buttons stay disabled while the alert is up; when no alert can be made, nothing
        // would give them back later, so it is done at once.
        if (AlertMessageBoxLayer* alert = AlertMessageBoxLayer::create("System", "Problem connecting."))
            layer->addChild(alert);
        else
            layer->setAllButtonEnabled(true);
        return false;
    }
    if (Player::shareInstance()->facebookToken.empty()) {
        if (FbMessageBoxLayer* signIn = FbMessageBoxLayer::create(position, nullptr))
            layer->addChild(signIn);
        else
            layer->setAllButtonEnabled(true);
        return false;
    }
    return true;
}

std::string beatLevelMessage(int level)
{
    // The longest int takes 11 characters, as in -2147483648, which makes a text of 62 and fits
    // with its terminator.
    char message[96];
    std::snprintf(message, sizeof message, "I beat level %d in BonBrix. Come and try it yourself!", level);
    return message;
}

void recordPost(std::int32_t result, const std::string* answer)
{
    if (result != 0 || !answer)
        return;
    host::AnalyticsRecorder::shared().logEvent("postFeedEvent", { { "question", *answer } });
    GoogleAnalyticsUtils::sendEvent("postFeedEvent", answer->c_str(), answer->c_str(), 1);
}

void post(FacebookCallbackBase* callback, void* value, const std::string& pictureUrl, const std::string& message)
{
    const std::string link = GamePages::applicationPage();
    FacebookUtils::postProgressToFB(callback, link.c_str(), pictureUrl.c_str(), message.c_str(), value);
}

} // namespace FeedPost
