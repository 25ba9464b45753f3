/*
 * Asks the server which chapters friends opened and turns the reply into a map from chapter number
 * to picture addresses. The start method sends the session, parse fills the map and posts, and
 * listeners then read the result from the call itself. A session error hands over to a fresh call.
 */
#include "api/MapChapterInfoAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

MapChapterInfoAPI* MapChapterInfoAPI::create()
{
    return adopt(new MapChapterInfoAPI());
}

MapChapterInfoAPI::MapChapterInfoAPI()
    : APIBase("map/chapter_info", Method::Post)
{
    setReplyHandler(this, &MapChapterInfoAPI::parse);
}

void MapChapterInfoAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).add("os_type", "android").text());
}

void MapChapterInfoAPI::onSidErrorHandle()
{
    retryAPI(create());
}

void MapChapterInfoAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    stage::JsonItem chapters = replyRoot().get("open_chapter_user");
    // A reply without the list posts nothing, so listeners are not told of an empty result in that
    // case.
    if (!chapters) {
        release();
        return;
    }
    std::size_t count = chapters.isArray() ? chapters.size() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        stage::JsonItem chapter = chapters.at(i);
        bool openedByFriend = false;
        record_reading::readFlag(chapter, "open_by_friend", openedByFriend);
        stage::JsonItem pictures = chapter.get("headpic");
        if (!openedByFriend || !pictures.isArray())
            continue;
        std::vector<std::string> addresses;
        for (std::size_t k = 0; k < pictures.size(); ++k) {
            std::string address;
            record_reading::readText(pictures.at(k), "headpic", address);
            addresses.push_back(std::move(address));
        }
        // The key is the position in the reply, not a count of kept chapters: if just elements 0
        // and 2 pass the test above, the keys are 1 and 3.
        helperInfo[static_cast<int32_t>(i) + 1] = std::move(addresses);
    }
    post(MAP_CHAPTER_INFO_API_NAME);
    release();
}
