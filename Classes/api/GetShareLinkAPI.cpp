/*
 * Fetches a link for given content and platform: start() completes the query, parse() stores the
 * link and posts it, and an expired session leads to a fresh call with the same two values.
 */
#include "api/GetShareLinkAPI.h"

#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "Utils/StringUtils.h"

#include "stage/HttpResponse.h"
#include "stage/Log.h"

GetShareLinkAPI* GetShareLinkAPI::create(const std::string& platformName, const std::string& contentID)
{
    return adopt(new GetShareLinkAPI(platformName, contentID));
}

GetShareLinkAPI::GetShareLinkAPI(std::string platform, std::string content)
    : APIBase("event/im_link?user=", Method::Get, FormHeader::No)
    , platformName(std::move(platform))
    , contentID(std::move(content))
{
    setReplyHandler(this, &GetShareLinkAPI::parse);
}

void GetShareLinkAPI::start()
{
    // The path ends in "user=", so the feedback id has to come first.
    appendToURL(zuURLEncode(Player::shareInstance()->feedbackID) + "&id=" + zuURLEncode(contentID)
                + "&im_type=" + zuURLEncode(platformName));
    send();
}

void GetShareLinkAPI::onSidErrorHandle()
{
    retryAPI(create(platformName, contentID));
}

void GetShareLinkAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    const auto& body = response->getResponseData();
    // The length limits the print, since the body need not end in a zero byte.
    stage::log("jsonData:%.*s", static_cast<int>(body.size()), body.data());
    stage::JsonItem member = replyRoot().get("link");
    if (auto link = member.getString()) {
        shareLink.assign(link->data(), link->size());
        stage::log("shareLink: %s", shareLink.c_str());
        post(GET_SHARE_LINK_API);
    } else if (member.exists()) {
        // A link that is not text: the screen waiting for it hears of a failure instead of nothing.
        failWith(kFailure, ERROR_DELEGATE_NAME);
        // failWith has already released the call; going on would release it twice.
        return;
    }
    release();
}
