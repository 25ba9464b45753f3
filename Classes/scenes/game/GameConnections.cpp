/*
 * Forwards six kinds of request from the question board through static function pointers, each
 * tested for null before it is called. A connected function does the whole job, and a fallback
 * runs in its place when the pointer is null. The two layer makers then log and return null, so
 * their caller has to check the result; the help and share requests just log. The bite button
 * instead gets a working coin handler, and the helper pictures are skipped silently.
 */
#include "scenes/game/GameConnections.h"

#include "scenes/game/GameButtonLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Log.h"

namespace {

void notConnected(const char* name)
{
    stage::log("game connection not connected: %s", name);
}

} // namespace

stage::Layer* GameConnections::createRewardLayer()
{
    if (!rewardLayer) {
        notConnected("reward layer");
        return nullptr;
    }
    return rewardLayer();
}

stage::Layer* GameConnections::createGuideLayer(GameButtonLayer* board, int questionNumber)
{
    if (!guideLayer) {
        notConnected("guide layer");
        return nullptr;
    }
    return guideLayer(board, questionNumber);
}

void GameConnections::callUpdateButtonBiteUI(GameButtonLayer* board)
{
    if (updateButtonBiteUI) {
        updateButtonBiteUI(board);
        return;
    }
    // Bites are bought with coins: exactly one click handler, the bought bite.
    if (ZuControlButton* bite = board->getBiteButton()) {
        // Removing the handler first keeps a repeated call from registering it twice.
        bite->removeTargetWithActionForControlEvents(board, &GameButtonLayer::onBiteButtonClickedByCoin,
                                                     stage::ControlEvent::TouchUpInside);
        bite->addTargetWithActionForControlEvents(board, &GameButtonLayer::onBiteButtonClickedByCoin,
                                                  stage::ControlEvent::TouchUpInside);
    }
}

void GameConnections::callUpdateChocolateBiteByFree(GameButtonLayer* board)
{
    if (updateChocolateBiteByFree)
        updateChocolateBiteByFree(board);
}

void GameConnections::callOnHelpButtonClicked(GameButtonLayer* board)
{
    if (onHelpButtonClicked) {
        onHelpButtonClicked(board);
        return;
    }
    notConnected("help request");
}

void GameConnections::callOnFbShareButtonClicked(GameButtonLayer* board)
{
    if (onFbShareButtonClicked) {
        onFbShareButtonClicked(board);
        return;
    }
    notConnected("share");
}
