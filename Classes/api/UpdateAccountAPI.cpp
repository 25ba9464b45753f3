/*
 * Sends the player's level and optional name to the server and keeps the balance, name and level
 * it answers with. The sent and the received values live in separate fields, so a session error
 * can repeat the request with exactly what was first given.
 */
#include "api/UpdateAccountAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

UpdateAccountAPI* UpdateAccountAPI::create(const std::string& level, const std::string& name)
{
    return adopt(new UpdateAccountAPI(level, name));
}

UpdateAccountAPI::UpdateAccountAPI(std::string levelText, std::string nameText)
    : APIBase("account/update", Method::Post)
    , level(std::move(levelText))
    , name(std::move(nameText))
{
    setReplyHandler(this, &UpdateAccountAPI::parse);
}

void UpdateAccountAPI::start()
{
    std::string session = sid();
    // The level is required and an empty one ends the call here, whereas an empty name is just
    // left out of the form.
    if (session.empty() || level.empty())
        return abandon();
    send(FormBody().add("sid", session).add("level", level).addIfNotEmpty("name", name).text());
}

void UpdateAccountAPI::onSidErrorHandle()
{
    retryAPI(create(level, name));
}

void UpdateAccountAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    stage::JsonItem root = replyRoot();
    // The balance only from a number: a mistyped member leaves -1 (not known), never 0.
    if (root.get("coins").isNumber())
        record_reading::readInt(root, "coins", coins);
    record_reading::readText(root, "name", replyName);
    record_reading::readInt(root, "level", replyLevel);
    // Posted for every reply the base class accepts, even one without a balance, so listeners must
    // be ready for -1 coins.
    post(UPDATE_ACCOUNT_API_NAME);
    release();
}
