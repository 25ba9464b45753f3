/*
 * Asks the server for a count with the session as the only field and posts it as
 * FREE_BITE_COUNT_API_NAME.
 */
#include "api/FreeBiteCountAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

FreeBiteCountAPI* FreeBiteCountAPI::create()
{
    return adopt(new FreeBiteCountAPI());
}

FreeBiteCountAPI::FreeBiteCountAPI()
    : APIBase("freebite/count", Method::Post)
{
    setReplyHandler(this, &FreeBiteCountAPI::parse);
}

void FreeBiteCountAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).text());
}

void FreeBiteCountAPI::onSidErrorHandle()
{
    retryAPI(create());
}

void FreeBiteCountAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    // On false the base has already posted or started the renewal and released the call, so
    // nothing here may touch it.
    if (!APIBase::parse(client, response))
        return;
    record_reading::readInt(replyRoot(), "freebite_count", freeBiteCount);
    post(FREE_BITE_COUNT_API_NAME);
    release();
}
