/*
 * Spends one free bite and delivers helper details both on success and on two refusals.
 */
#include "api/FreeBiteUseAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

FreeBiteUseAPI* FreeBiteUseAPI::create()
{
    return adopt(new FreeBiteUseAPI());
}

FreeBiteUseAPI::FreeBiteUseAPI()
    : APIBase("freebite/use", Method::Post)
{
    setReplyHandler(this, &FreeBiteUseAPI::parse);
}

void FreeBiteUseAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).text());
}

void FreeBiteUseAPI::onSidErrorHandle()
{
    retryAPI(create());
}

void FreeBiteUseAPI::parse(stage::HttpClient*, stage::HttpResponse* response)
{
    // Letting -9 and -10 through has the helper members read before the error is posted.
    if (!judgeOwnEnvelope(response, ERROR_DELEGATE_NAME, true, { -9, -10 }))
        return;
    stage::JsonItem root = replyRoot();
    record_reading::readInt(root, "helper_count", helperCount);
    if (root.hasMember("helper"))
        helper.parse(root.get("helper"));
    record_reading::readInt(root, "duplicated_helper", duplicatedHelper);
    // Only 1 is a success: 0, a missing status, -9 and -10 all post ERROR_DELEGATE_NAME with the
    // code unchanged.
    post(statusCode == 1 ? FREE_BITE_USE_API_NAME : ERROR_DELEGATE_NAME);
    release();
}
