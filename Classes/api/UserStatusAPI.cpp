/*
 * Fetches the player's whole state in one reply and checks first whether the server names a newer
 * client version. If it does, the version notification goes out and no field is filled. Otherwise
 * the fields are read one by one, with absent parts keeping their defaults, and listeners get the
 * usual notification.
 */
#include "api/UserStatusAPI.h"

#include "frame/ClientVersion.h"
#include "frame/NotificationNames.h"
#include "model/RecordReading.h"
#include "Utils/StringUtils.h"

#include <cstdlib>

namespace {

// A member that must be a string: taken when it is one, otherwise the field keeps its value.
void readString(const stage::JsonItem& object, const char* key, std::string& field)
{
    // There is no conversion: a level sent as the number 12 leaves the field at "-1", while "12"
    // as text is taken.
    if (auto text = object.get(key).getString())
        field.assign(text->data(), text->size());
}

} // namespace

UserStatusAPI* UserStatusAPI::create()
{
    return adopt(new UserStatusAPI());
}

UserStatusAPI::UserStatusAPI()
    : APIBase("game/status?ranking_infov2=1", Method::Post)
{
    setReplyHandler(this, &UserStatusAPI::parse);
}

void UserStatusAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).text());
}

void UserStatusAPI::onSidErrorHandle()
{
    retryAPI(create());
}

bool UserStatusAPI::isNeedUpdate(const std::string& version)
{
    if (version == kClientVersion)
        return false;
    std::vector<std::string> client = split(kClientVersion, ".");
    std::vector<std::string> server = split(version, ".");
    // The first component that differs decides. With a client at 1.9.0, a server version 1.10 is
    // newer because 9 < 10 as integers, although it sorts lower as text; 1.8.5 is older because 8
    // < 9, and the 5 is not looked at.
    for (std::size_t i = 0; i < client.size(); ++i) {
        long mine = std::atol(client[i].c_str());
        long theirs = i < server.size() ? std::atol(server[i].c_str()) : 0;
        if (theirs < mine)
            return false;
        if (mine < theirs)
            return true;
    }
    return false;
}

void UserStatusAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    stage::JsonItem info = replyRoot().get("info");

    // Checked ahead of the other members, so a client that must update does not act on the rest of
    // the reply. Without a version text the check is skipped.
    if (auto newest = info.get("newest_version").getString(); newest && isNeedUpdate(std::string(*newest))) {
        post(VERSION_ERROR_DELEGATE_NAME);
        release();
        return;
    }

    readString(info, "name", name);
    readString(info, "level", level);
    readString(info, "coins", coins);
    if (info.hasMember("question_order")) {
        std::string order;
        readString(info, "question_order", order);
        questionOrder = splitQuestionOrder(order);
    }
    if (info.hasMember("chapter_info")) {
        // Starts from a blank value, so nothing from before can mix with what is parsed next.
        chapterInfo = ChapterInfo {};
        chapterInfo.parse(info.get("chapter_info"));
    }
    record_reading::readInt(info, "exceed", exceed);
    if (auto fraction = info.get("won").getDouble())
        won = static_cast<float>(*fraction);
    if (info.hasMember("ranking_info"))
        rankingInfo = record_reading::parseEach<User>(info.get("ranking_info"));
    if (info.hasMember("helper_info"))
        helperInfo = record_reading::parseEach<User>(info.get("helper_info"));
    record_reading::readInt(info, "max_level", maxLevel);
    // An absent number compares unequal to 1.0, so the flag becomes true for exactly 1 and false
    // for other numbers or a value that is not a number.
    if (info.hasMember("premium_user"))
        premiumUser = info.get("premium_user").getDouble() == 1.0;

    post(USER_STATUS_API_NAME);
    release();
}
