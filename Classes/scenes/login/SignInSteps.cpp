#include "scenes/login/SignInSteps.h"

#include "api/AccountState.h"
#include "api/RetrieveDataAPI.h"
#include "api/UserStatusAPI.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"

void SignInSteps::storeSignedInStatus(const UserStatusAPI& status)
{
    AccountState::storeUserStatus(status);
    Player* player = Player::shareInstance();
    player->experienceLevel = status.getMaxLevel() - 40;
    player->gameOverLevel = status.getMaxLevel();
    player->isPremiumUser = status.isPremiumUser();
}

void SignInSteps::startDataRetrieval()
{
    RetrieveDataAPI::create(RetrieveDataAPI::Promotion)->start();
    RetrieveDataAPI::create(RetrieveDataAPI::QuestionPacks)->start();
}

void SignInSteps::onPromotionData(const RetrieveDataAPI& call, int32_t& pendingDownloads)
{
    pendingDownloads = 0;
    if (call.hasPromotionActivity()) {
        pendingDownloads += 1;
        ZuQuestionFileDownloader::downloadFile(call.getPromotionFileUrl(), QUESTION_FILE_EVENT_NAME);
    }
}

void SignInSteps::onQuestionData(const RetrieveDataAPI& call, int32_t& pendingDownloads)
{
    GameData::shareInstance()->chapterFilesUrlList = call.getQuestionFileUrlList();
    pendingDownloads += 1;
    ZuQuestionFileDownloader::downloadQuestions(QUESTION_FILE_EVENT_NAME);
}

bool SignInSteps::onPackDownloaded(int32_t& pendingDownloads)
{
    int32_t before = pendingDownloads;
    pendingDownloads -= 1;
    return before == 1;
}
