/*
 * Fetches the list of friends' requests, stores it in the call and then posts, so that listeners
 * can read it from there. A reply without the list ends the call with no notification.
 */
#include "api/RequestListAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

RequestListAPI* RequestListAPI::create()
{
    return adopt(new RequestListAPI());
}

RequestListAPI::RequestListAPI()
    : APIBase("game/request_list", Method::Post)
{
    setReplyHandler(this, &RequestListAPI::parse);
}

void RequestListAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).addRaw("ver", "1").text());
}

void RequestListAPI::onSidErrorHandle()
{
    retryAPI(create());
}

void RequestListAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    stage::JsonItem list = replyRoot().get("requests");
    if (list) {
        requests = record_reading::parseEach<FacebookRequest>(list);
        post(REQUEST_LIST_API_NAME);
    }
    // Comes after the post, because listeners read the list from this object.
    release();
}
