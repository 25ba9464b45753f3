/*
 * Asks the server to open a chapter and keeps the question order from the reply. Parsing changes
 * nothing but the call itself; writing the result to the question bank, profile and progress is a
 * separate step in keepOpenedChapter, for use once the order has arrived.
 */
#include "api/OpenChapterAPI.h"

#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "model/RecordReading.h"

OpenChapterAPI* OpenChapterAPI::create()
{
    return adopt(new OpenChapterAPI());
}

OpenChapterAPI::OpenChapterAPI()
    : APIBase("game/open_chapter", Method::Post)
{
    setReplyHandler(this, &OpenChapterAPI::parse);
}

void OpenChapterAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).text());
}

void OpenChapterAPI::onSidErrorHandle()
{
    retryAPI(create());
}

void OpenChapterAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    stage::JsonItem root = replyRoot();
    // The presence of the order is what marks a completed opening; without it nothing is posted.
    if (root.hasMember("question_order")) {
        std::string order;
        record_reading::readText(root, "question_order", order);
        questionOrder = splitQuestionOrder(order);
        post(OPEN_CHAPTER_API_NAME);
    }
    release();
}

// Needs a parsed reply: before that the order is empty and would replace the one in the bank.
void OpenChapterAPI::keepOpenedChapter() const
{
    Question* bank = Question::shareInstance();
    bank->questionOrder = questionOrder;
    bank->saveDataToLocal();
    Player* player = Player::shareInstance();
    player->chapterOpened = true;
    player->saveDataToLocal();
    GameData* progress = GameData::shareInstance();
    // Cleared last, so the mark still stands while the order and the profile are being saved.
    progress->hasOpenChapterByCoinOrFBHelp = false;
    progress->saveGameDataToLocal();
}
