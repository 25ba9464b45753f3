/*
 * Sends a GET keyed by the profile's feedback id, without needing a session, and posts the result
 * by status.
 */
#include "api/GetBonusAPI.h"

#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "Utils/StringUtils.h"

GetBonusAPI* GetBonusAPI::create()
{
    return adopt(new GetBonusAPI());
}

GetBonusAPI::GetBonusAPI()
    : APIBase("event/coin30_ingame?user=", Method::Get)
{
    setReplyHandler(this, &GetBonusAPI::parse);
}

void GetBonusAPI::start()
{
    appendToURL(zuURLEncode(Player::shareInstance()->feedbackID));
    send();
}

void GetBonusAPI::parse(stage::HttpClient*, stage::HttpResponse* response)
{
    if (!judgeOwnEnvelope(response, ERROR_DELEGATE_NAME, false, { -4 }))
        return;
    // -4 passes the envelope yet is posted as an error here, as is 0 or a missing status.
    post(statusCode == 1 ? GET_BONUS_API_NAME : ERROR_DELEGATE_NAME);
    release();
}
