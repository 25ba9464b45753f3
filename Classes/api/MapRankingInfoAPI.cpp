/*
 * Fetches the friends' positions on the map and files every parsed user twice, under the question
 * number and under the chapter that holds it. Both maps are complete before the notification goes
 * out, and a reply without the list posts nothing.
 */
#include "api/MapRankingInfoAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

MapRankingInfoAPI* MapRankingInfoAPI::create()
{
    return adopt(new MapRankingInfoAPI());
}

MapRankingInfoAPI::MapRankingInfoAPI()
    : APIBase("map/ranking_info", Method::Post)
{
    setReplyHandler(this, &MapRankingInfoAPI::parse);
}

void MapRankingInfoAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).text());
}

void MapRankingInfoAPI::onSidErrorHandle()
{
    retryAPI(create());
}

void MapRankingInfoAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    stage::JsonItem list = replyRoot().get("ranking_info");
    if (!list) {
        release();
        return;
    }
    for (User& user : record_reading::parseEach<User>(list)) {
        // Decimal text to a question number; out-of-range text is clamped by strtol and then to
        // the 32-bit range so that the chapter arithmetic cannot overflow.
        long parsed = std::strtol(user.level.c_str(), nullptr, 10);
        parsed = std::clamp<long>(parsed, INT32_MIN + 40L, INT32_MAX);
        int32_t level = static_cast<int32_t>(parsed);
        // Question 40 gives 39 / 40 + 1 = 1 and question 41 gives 40 / 40 + 1 = 2. Text that holds
        // no number parses to 0, which lands in chapter 1.
        int32_t chapter = (level - 1) / 40 + 1;
        // The copy has to come before the move below; the other way round, this map would receive
        // a moved-from user.
        byLevel[level].push_back(user);
        byChapter[chapter].push_back(std::move(user));
    }
    post(MAP_RANKING_INFO_API_NAME);
    release();
}
