#include "api/NetworkRecoveryProcedure.h"

#include "api/LoginAPI.h"
#include "api/UpdateAccountAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "model/Question.h"
#include "Utils/StringUtils.h"

#include "stage/NotificationCenter.h"

namespace {

stage::RefPtr<NetworkRecoveryProcedure>& instance()
{
    static stage::RefPtr<NetworkRecoveryProcedure> procedure;
    return procedure;
}

} // namespace

NetworkRecoveryProcedure* NetworkRecoveryProcedure::shareInstance()
{
    auto& procedure = instance();
    if (!procedure)
        procedure = stage::RefPtr<NetworkRecoveryProcedure>::adopt(new NetworkRecoveryProcedure());
    return procedure.get();
}

void NetworkRecoveryProcedure::resetForTests()
{
    if (auto& procedure = instance())
        stage::NotificationCenter::getInstance()->removeAllObservers(procedure.get());
    instance().reset();
}

void NetworkRecoveryProcedure::connectToNetworkTest()
{
    NetworkStatusCheckerUtils::setRecoveryHooks({
        [] { shareInstance()->startRecovery(); },
        [] { return static_cast<int>(shareInstance()->getCurrentStatus()); },
    });
}

void NetworkRecoveryProcedure::startRecovery()
{
    resetCurrentStatus();
    if (!registered) {
        auto* centre = stage::NotificationCenter::getInstance();
        centre->addObserver(this, &NetworkRecoveryProcedure::onLoginAPIComplete, LOGIN_API_NAME);
        centre->addObserver(this, &NetworkRecoveryProcedure::onUpdateAccountAPIComplete, UPDATE_ACCOUNT_API_NAME);
        centre->addObserver(this, &NetworkRecoveryProcedure::onUserStatusAPIComplete, USER_STATUS_API_NAME);
        centre->addObserver(this, &NetworkRecoveryProcedure::onErrorHandle, ERROR_DELEGATE_NAME);
        registered = true;
    }
    Player* player = Player::shareInstance();
    LoginAPI::create()->start(player->deviceUUID, player->facebookToken, player->deviceToken, "android", nullptr);
}

void NetworkRecoveryProcedure::onLoginAPIComplete(stage::Ref* object)
{
    auto* login = dynamic_cast<LoginAPI*>(object);
    if (!login)
        return;
    Player* player = Player::shareInstance();
    player->sid = login->getSid();
    player->uid = login->getUid();
    UpdateAccountAPI::create(player->level, player->name)->start();
}

void NetworkRecoveryProcedure::onUpdateAccountAPIComplete(stage::Ref* object)
{
    auto* update = dynamic_cast<UpdateAccountAPI*>(object);
    if (!update)
        return;
    // A member the reply did not carry keeps the profile's value: a reply without "level" would
    // otherwise store "-1" over the player's question number, one without "coins" forget the balance.
    Player* player = Player::shareInstance();
    if (update->getCoins() >= 0)
        player->coins = update->getCoins();
    if (!update->getName().empty())
        player->name = update->getName();
    if (update->getLevel() > 0)
        player->level = intToString(update->getLevel());
    player->saveDataToLocal();
    UserStatusAPI::create()->start();
}

void NetworkRecoveryProcedure::onUserStatusAPIComplete(stage::Ref* object)
{
    auto* status = dynamic_cast<UserStatusAPI*>(object);
    if (!status)
        return;
    // As above, what the reply did not carry ("-1" before the reply, an empty order) is kept; so
    // is the balance when its text is not a number, which would otherwise be stored as 0.
    Player* player = Player::shareInstance();
    if (auto coins = decimalToInt(status->getCoins()); coins && *coins != -1)
        player->coins = *coins;
    if (status->getLevel() != "-1")
        player->level = status->getLevel();
    player->exceed = status->getExceed();
    player->won = status->getWonPercent();
    if (!status->getQuestionOrder().empty())
        Question::shareInstance()->questionOrder = status->getQuestionOrder();
    player->chapterOpened = status->getChapterInfo().opened;
    player->isNewestVersion = true;
    player->saveDataToLocal();
    currentStatus = 1;
}

void NetworkRecoveryProcedure::onErrorHandle(stage::Ref* object)
{
    auto* call = dynamic_cast<APIBase*>(object);
    if (call && call->getStatusCode() == -3)
        currentStatus = 1;
}
