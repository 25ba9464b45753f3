/*
 * Sends the two id lists as form fields with the session and posts APPROVE_REQUEST_API_NAME on
 * success.
 */
#include "api/ApproveRequestAPI.h"

#include "frame/NotificationNames.h"

ApproveRequestAPI* ApproveRequestAPI::create(const std::string& list, const std::string& accept)
{
    return adopt(new ApproveRequestAPI(list, accept));
}

ApproveRequestAPI::ApproveRequestAPI(std::string listText, std::string acceptText)
    : APIBase("game/approve_request", Method::Post)
    , list(std::move(listText))
    , accept(std::move(acceptText))
{
    setReplyHandler(this, &ApproveRequestAPI::parse);
}

void ApproveRequestAPI::start()
{
    std::string session = sid();
    // Without a session the call ends silently; empty lists do not stop it, their fields are just
    // left out.
    if (session.empty())
        return abandon();
    send(FormBody().add("sid", session).addIfNotEmpty("list", list).addIfNotEmpty("accept", accept).text());
}

void ApproveRequestAPI::onSidErrorHandle()
{
    // The fresh call reuses both lists, and its start() reads the renewed sid.
    retryAPI(create(list, accept));
}

void ApproveRequestAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    post(APPROVE_REQUEST_API_NAME);
    release();
}
