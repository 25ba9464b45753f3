#include "api/LoginAPI.h"

#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "model/RecordReading.h"

LoginAPI* LoginAPI::create()
{
    return adopt(new LoginAPI());
}

LoginAPI::LoginAPI()
    : APIBase("account/login", Method::Post)
{
    setReplyHandler(this, &LoginAPI::parse);
}

LoginAPI::~LoginAPI()
{
    if (retryCall)
        retryCall->release();
}

void LoginAPI::dropRetryCall()
{
    if (APIBase* retry = std::exchange(retryCall, nullptr))
        retry->onRenewalFailed(statusCode < 0 ? statusCode : kFailure);
}

void LoginAPI::start(const std::string& uuid, const std::string& facebookToken, const std::string& deviceToken,
                     const std::string& osType, APIBase* retry)
{
    if (retryCall)
        retryCall->release();
    retryCall = retry;
    if (uuid.empty()) {
        abandon();
        return;
    }
    // Every value is percent-encoded: identifiers made of unreserved characters go out exactly as
    // they are, and a token holding "&" or "=" cannot add or change form fields.
    FormBody body;
    body.add("uuid", uuid)
        .addIfNotEmpty("fb_at", facebookToken)
        .addIfNotEmpty("device_token", deviceToken)
        .addIfNotEmpty("os_type", osType);
    send(body.text());
}

void LoginAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    // The envelope releases the login on a failure; the call to retry still has to hear of it.
    stage::RefPtr<LoginAPI> protector(this);
    if (!APIBase::parse(client, response)) {
        dropRetryCall();
        return;
    }
    stage::JsonItem root = replyRoot();
    record_reading::readText(root, "sid", sidText);
    record_reading::readText(root, "user_id", uid);
    record_reading::readText(root, "feedback_id", feedbackID);
    // A first login exactly when the number is 1 (1.0 included, 1.5 not).
    firstLogin = root.get("is_first_login").getDouble() == 1.0;

    if (!sidText.empty() && !uid.empty()) {
        if (APIBase* retry = std::exchange(retryCall, nullptr)) {
            Player* player = Player::shareInstance();
            player->sid = sidText;
            player->uid = uid;
            player->feedbackID = feedbackID;
            player->saveDataToLocal();
            retry->start();
        } else {
            post(LOGIN_API_NAME);
        }
    } else {
        dropRetryCall();
    }
    release();
}
