/*
 * Runs a chain of three server calls in which the notification of one call starts the next: login,
 * account update, user status. The shared instance observes the notifications and writes each
 * result to the player's profile. Its status is the state shared with the network test, which
 * reads it through hooks. It drops to -1 at the start and returns to 1 after the last step or on
 * an error with code -3.
 */
#include "api/NetworkRecoveryProcedure.h"

#include "api/AccountState.h"
#include "api/LoginAPI.h"
#include "api/UpdateAccountAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"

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
    // Observers are removed while the object still exists, and no instance is made just to be
    // reset. The next shareInstance call builds a new one that has to register again.
    if (auto& procedure = instance())
        stage::NotificationCenter::getInstance()->removeAllObservers(procedure.get());
    instance().reset();
}

void NetworkRecoveryProcedure::connectToNetworkTest()
{
    // The hooks capture nothing and look the instance up at call time, so they keep working after
    // resetForTests has replaced it.
    NetworkStatusCheckerUtils::setRecoveryHooks({
        [] { shareInstance()->startRecovery(); },
        [] { return static_cast<int>(shareInstance()->getCurrentStatus()); },
    });
}

void NetworkRecoveryProcedure::startRecovery()
{
    // Set before the login goes out, so that a handler's later 1 is not overwritten.
    resetCurrentStatus();
    // Registering again on a second recovery would run the handlers twice for one notification,
    // and a single login would then start two account updates.
    if (!registered) {
        auto* centre = stage::NotificationCenter::getInstance();
        centre->addObserver(this, &NetworkRecoveryProcedure::onLoginAPIComplete, LOGIN_API_NAME);
        centre->addObserver(this, &NetworkRecoveryProcedure::onUpdateAccountAPIComplete, UPDATE_ACCOUNT_API_NAME);
        centre->addObserver(this, &NetworkRecoveryProcedure::onUserStatusAPIComplete, USER_STATUS_API_NAME);
        centre->addObserver(this, &NetworkRecoveryProcedure::onErrorHandle, ERROR_DELEGATE_NAME);
        registered = true;
    }
    Player* player = Player::shareInstance();
    // Without a call to retry, the login posts its notification, which is what carries the chain
    // on.
    LoginAPI::create()->start(player->deviceUUID, player->facebookToken, player->deviceToken, "android", nullptr);
}

void NetworkRecoveryProcedure::onLoginAPIComplete(stage::Ref* object)
{
    // The cast gives null for a null object or another type, and the step is then skipped.
    auto* login = dynamic_cast<LoginAPI*>(object);
    if (!login)
        return;
    // The feedback id is not taken here.
    AccountState::storeLogin(*login, AccountState::FeedbackId::No);
    Player* player = Player::shareInstance();
    UpdateAccountAPI::create(player->level, player->name)->start();
}

void NetworkRecoveryProcedure::onUpdateAccountAPIComplete(stage::Ref* object)
{
    auto* update = dynamic_cast<UpdateAccountAPI*>(object);
    if (!update)
        return;
    AccountState::storeAccountUpdate(*update);
    Player::shareInstance()->saveDataToLocal();
    UserStatusAPI::create()->start();
}

void NetworkRecoveryProcedure::onUserStatusAPIComplete(stage::Ref* object)
{
    auto* status = dynamic_cast<UserStatusAPI*>(object);
    if (!status)
        return;
    AccountState::storeUserStatus(*status);
    Player::shareInstance()->saveDataToLocal();
    // Reached after the profile is stored and saved, so whoever waits for status 1 finds the new
    // data in place.
    currentStatus = 1;
}

void NetworkRecoveryProcedure::onErrorHandle(stage::Ref* object)
{
    auto* call = dynamic_cast<APIBase*>(object);
    // Errors of calls outside the chain arrive here too; code -3 from one of them also sets the
    // status to 1.
    if (call && call->getStatusCode() == -3)
        currentStatus = 1;
}
