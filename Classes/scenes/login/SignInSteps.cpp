/*
 * Takes a sign-in chain from the user status reply to the moment the map can open. Progress goes
 * into the shared profile and game data, while the download count stays in the caller's PackWait.
 * onPromotionData has to run before onQuestionData because it resets that count; each
 * onPackRequestEnded then takes one download off it.
 */
#include "scenes/login/SignInSteps.h"

#include "api/AccountState.h"
#include "api/RetrieveDataAPI.h"
#include "api/UserStatusAPI.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"

#include "stage/FileUtils.h"

#include <cstdlib>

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

void SignInSteps::onPromotionData(const RetrieveDataAPI& call, PackWait& wait)
{
    wait.pendingDownloads = 0;
    wait.packListHandled = false;
    if (call.hasPromotionActivity()) {
        wait.pendingDownloads += 1;
        ZuQuestionFileDownloader::downloadFile(call.getPromotionFileUrl(), QUESTION_FILE_EVENT_NAME);
    }
}

void SignInSteps::onQuestionData(const RetrieveDataAPI& call, PackWait& wait)
{
    GameData::shareInstance()->chapterFilesUrlList = call.getQuestionFileUrlList();
    // Counted before the download starts, so an end reported from inside the call already finds
    // the wait up to date.
    wait.pendingDownloads += 1;
    wait.packListHandled = true;
    ZuQuestionFileDownloader::downloadQuestions(QUESTION_FILE_EVENT_NAME);
}

SignInSteps::Outcome SignInSteps::onPackRequestEnded(PackWait& wait, bool failed)
{
    if (failed)
        wait.packMissing = true;
    int32_t before = wait.pendingDownloads;
    wait.pendingDownloads -= 1;
    // The count before the decrement is tested, so a surplus end at 0 keeps waiting instead of
    // opening the map a second time.
    if (before != 1 || !wait.packListHandled)
        return Outcome::Waiting;
    if (wait.packMissing && !mapChapterFilePresent())
        return Outcome::PackMissing;
    return Outcome::OpenMap;
}

bool SignInSteps::mapChapterFilePresent()
{
    const Player* player = Player::shareInstance();
    // Text without a leading number gives 0; (0 - 1) divided by the chapter size truncates to 0,
    // so the first chapter is checked.
    int32_t level = static_cast<int32_t>(std::strtol(player->level.c_str(), nullptr, 10));
    int32_t chapter = (level - 1) / Question::kQuestionsPerChapter; // 0-based
    if (!player->chapterOpened && chapter > 0)
        chapter -= 1;
    Question* question = Question::shareInstance();
    std::string name = Question::questionFileName(chapter * Question::kQuestionsPerChapter + 1);
    return stage::FileUtils::getInstance()->isFileExist(question->getQuestionDir() + name);
}
