#pragma once

#include "GameRun.h"

#include "api/LoginAPI.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "Utils/BackgroundBaseLayer.h"
#include "Utils/ButtonBaseLayer.h"

#include "stage/Scene.h"

#include <gtest/gtest.h>

namespace screenkit {

// The session the sign-in flow would have left in the profile, from a real login of the device
// the game runs as (with `facebookToken`, kept in the profile, as the social user's).
inline ::testing::AssertionResult signInWithTheDevice(GameRun& game, const std::string& facebookToken = {})
{
    Player* player = Player::shareInstance();
    player->facebookToken = facebookToken;
    LoginAPI::create()->start(player->deviceUUID, facebookToken, "", "android", nullptr);
    if (auto waited = game.untilNotification(LOGIN_API_NAME); !waited)
        return waited;
    auto* login = game.lastPosted<LoginAPI>(LOGIN_API_NAME);
    if (!login)
        return ::testing::AssertionFailure() << "the login posted no call";
    player->sid = login->getSid();
    player->uid = login->getUid();
    player->feedbackID = login->getFeedbackID();
    player->saveDataToLocal();
    return ::testing::AssertionSuccess();
}

// A scene as a screen builds it: its background with the top bar, the button layer over it.
struct TopBarScene {
    stage::Scene* scene = nullptr;
    ButtonBaseLayer* buttons = nullptr;

    static TopBarScene make(bool withBonus)
    {
        TopBarScene made;
        made.scene = stage::Scene::create();
        made.scene->addChild(BackgroundBaseLayer::create());
        made.buttons = ButtonBaseLayer::create(withBonus);
        made.scene->addChild(made.buttons);
        return made;
    }
};

} // namespace screenkit
