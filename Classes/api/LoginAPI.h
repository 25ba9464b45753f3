#pragma once

#include "api/APIBase.h"

#include <string>

// Signs the device in ("account/login") and yields the session. Made for a renewal, it stores the
// new session in the profile and starts the call to retry instead of posting "LOGIN_API_NAME".
class LoginAPI : public APIBase {
public:
    static LoginAPI* create();

    // Without arguments a login does nothing; it is started with its four values.
    void start() override { }
    // `retryCall` (may be null) is a fresh call whose self-reference the login takes over: started
    // after a successful login, told `onRenewalFailed` when the login ends any other way.
    void start(const std::string& uuid, const std::string& facebookToken, const std::string& deviceToken,
               const std::string& osType, APIBase* retryCall);
    // A login is never renewed.
    void onSidErrorHandle() override { }

    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    std::string getSid() const { return sidText; }
    std::string getUid() const { return uid; }
    std::string getFeedbackID() const { return feedbackID; }
    bool getFirstLogin() const { return firstLogin; }

private:
    LoginAPI();
    ~LoginAPI() override;
    // The call to retry will not be sent: it is told so and let go.
    void dropRetryCall();

    APIBase* retryCall = nullptr;
    std::string sidText;
    std::string uid;
    std::string feedbackID;
    bool firstLogin = false;
};
