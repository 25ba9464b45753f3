/*
 * Sends the friend ids with the session and posts a notification only when the reply says whether
 * the system helped.
 */
#include "api/FreeBiteRequestAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

FreeBiteRequestAPI* FreeBiteRequestAPI::create(const std::string& fbUids)
{
    return adopt(new FreeBiteRequestAPI(fbUids));
}

FreeBiteRequestAPI::FreeBiteRequestAPI(std::string ids)
    : APIBase("freebite/request", Method::Post)
    , fbUids(std::move(ids))
{
    setReplyHandler(this, &FreeBiteRequestAPI::parse);
}

void FreeBiteRequestAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).addIfNotEmpty("fb_uids", fbUids).text());
}

void FreeBiteRequestAPI::onSidErrorHandle()
{
    retryAPI(create(fbUids));
}

void FreeBiteRequestAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    stage::JsonItem root = replyRoot();
    // A success without "system_help" posts nothing, so observers of FREE_BITE_REQUEST_API_NAME
    // hear only of replies that carry it.
    if (root.hasMember("system_help")) {
        record_reading::readFlag(root, "system_help", systemHelp);
        post(FREE_BITE_REQUEST_API_NAME);
    }
    // Outside the condition, so that the call ends on both paths.
    release();
}
