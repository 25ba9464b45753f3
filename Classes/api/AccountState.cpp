#include "api/AccountState.h"

#include "api/LoginAPI.h"
#include "api/UpdateAccountAPI.h"
#include "api/UserStatusAPI.h"
#include "model/Player.h"
#include "model/Question.h"
#include "Utils/StringUtils.h"

void AccountState::storeLogin(const LoginAPI& login, FeedbackId feedback)
{
    Player* player = Player::shareInstance();
    player->sid = login.getSid();
    player->uid = login.getUid();
    if (feedback == FeedbackId::Yes)
        player->feedbackID = login.getFeedbackID();
}

void AccountState::storeAccountUpdate(const UpdateAccountAPI& update)
{
    // The call's values before a reply are -1 and empty text: a reply without "level" would
    // otherwise store "-1" over the player's question number, one without "coins" forget the balance.
    Player* player = Player::shareInstance();
    if (update.getCoins() >= 0)
        player->coins = update.getCoins();
    if (!update.getName().empty())
        player->name = update.getName();
    if (update.getLevel() > 0)
        player->level = intToString(update.getLevel());
}

void AccountState::storeUserStatus(const UserStatusAPI& status)
{
    // As above: "-1" is the call's value before the reply, an empty order one the reply lacked. A
    // balance whose text is not a number keeps the stored one, which it would otherwise set to 0.
    Player* player = Player::shareInstance();
    if (auto coins = decimalToInt(status.getCoins()); coins && *coins != -1)
        player->coins = *coins;
    if (status.getLevel() != "-1")
        player->level = status.getLevel();
    player->exceed = status.getExceed();
    player->won = status.getWonPercent();
    if (!status.getQuestionOrder().empty())
        Question::shareInstance()->questionOrder = status.getQuestionOrder();
    player->chapterOpened = status.getChapterInfo().opened;
    player->isNewestVersion = true;
}
