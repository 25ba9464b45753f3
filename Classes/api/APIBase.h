#pragma once

#include "stage/JsonTree.h"
#include "stage/Ref.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace stage {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace stage

// One exchange with the game server. A call is created by its class's `create` (holding one
// reference to itself), started, answered on the main thread, judged by the reply envelope, and
// then posts its notification with itself as the object and releases itself; the notification
// keeps it alive until the observers have run. Failures post "ERROR_DELEGATE_NAME" (once); an
// expired session (-99) is renewed by a silent login and a fresh call of the same kind.
// Main thread only.
class APIBase : public stage::Ref {
public:
    // Status codes as the client sees them.
    static constexpr int32_t kTransferFailedWithNetwork = -101;
    static constexpr int32_t kNoNetwork = -100;
    static constexpr int32_t kSessionExpired = -99;
    static constexpr int32_t kTokenRefused = -5;
    static constexpr int32_t kFailure = -1;

    // Builds the body from the call's values and sends it. A call whose required values are empty
    // sends nothing, posts nothing and releases itself, since no reply will ever end it.
    virtual void start() { }
    // Reacts to an expired session: most calls send a fresh copy of themselves after a login.
    virtual void onSidErrorHandle() { }
    // The fresh call of a renewal whose login failed (`loginStatus` is the login's code): it is
    // never sent. Most calls just release themselves, since the login's own failure posting
    // reaches the screens; a call whose failures have a notification of their own posts it.
    virtual void onRenewalFailed(int32_t loginStatus);

    // The reply envelope: true when the reply is a success and the call should read its members.
    // On false the outcome has been posted (or the renewal started) and the self-reference is
    // released: the caller must not touch the call afterwards.
    bool parse(stage::HttpClient* client, stage::HttpResponse* response);
    // Renews the session with a silent login, then starts `call` with the new session.
    void retryAPI(APIBase* call);

    int32_t getStatusCode() const { return statusCode; }
    std::string getErrorMessage() const { return errorMessage; }

    // The game server's API base URL, an address ending in "/", to which each path is appended.
    // A setting: the address given to setAPIBaseURL wins; without one, BONBRIX_API_BASE_URL in the
    // environment; without both, the default of the desktop runner's embedded server. A "/" is
    // added to an address given without one. An empty text given to setAPIBaseURL clears it.
    static std::string getAPIBaseURL();
    static void setAPIBaseURL(std::string url);

protected:
    enum class Method { Get, Post };
    enum class FormHeader { Yes, No };

    APIBase(std::string_view path, Method method, FormHeader header = FormHeader::Yes);
    ~APIBase() override;

    // The self-reference of a new call: one extra reference, of which the pool takes the creator's.
    template <typename T>
    static T* adopt(T* call)
    {
        call->retain();
        call->autorelease();
        return call;
    }

    // The reply handler is the subclass's own `parse`, bound to the call.
    template <typename T>
    void setReplyHandler(T* self, void (T::*handler)(stage::HttpClient*, stage::HttpResponse*));

    // Sends the request (a POST with `body`, a GET without) and gives up the call's reference to it.
    void send(const std::string& body = {});
    // Appends query text to the address of a GET call before it is sent.
    void appendToURL(std::string_view text);

    // Posts `name` with the call as object, through the main-thread queue.
    void post(const char* name);
    // Sets the status, posts `name` and releases the self-reference.
    void failWith(int32_t code, const char* name);
    // -101 when the network test says the network is there, else -100.
    static int32_t transferFailureCode();

    // The envelope of calls that keep the server's codes: transfer failures and unreadable
    // replies are posted as `failureName`; a present "status" is kept unchanged; -99 releases,
    // after a renewal when `renew` is set; another negative code not in `accepted` is posted as
    // `failureName`. True when the call should go on and read its members.
    bool judgeOwnEnvelope(stage::HttpResponse* response, const char* failureName, bool renew,
                          std::initializer_list<int32_t> accepted);

    // The profile's session identifier.
    static std::string sid();
    // Ends a call that will send nothing: no posting, the self-reference released.
    void abandon() { release(); }

    // A comma-joined question order: the pieces in order; an empty piece at the end is not kept.
    static std::vector<std::string> splitQuestionOrder(const std::string& text);

    // The parsed reply; valid after a successful envelope until the call is destroyed.
    stage::JsonItem replyRoot() const { return reply.root(); }

    std::string apiBaseURL;
    int32_t statusCode = 0;
    std::string errorMessage;
    stage::RefPtr<stage::HttpRequest> request;

private:
    // Parses the body into `reply`; false when it is not a JSON object.
    bool parseBody(stage::HttpResponse* response);

    stage::JsonTree reply;
};

// Builds a form-encoded body: key=value pairs joined by "&" in the order they are added.
class FormBody {
public:
    // The value passed through zuURLEncode.
    FormBody& add(std::string_view key, const std::string& value);
    // Only when the value is not empty.
    FormBody& addIfNotEmpty(std::string_view key, const std::string& value);
    // The value as it is, without encoding.
    FormBody& addRaw(std::string_view key, std::string_view value);
    const std::string& text() const { return body; }

private:
    std::string body;
};

#include "stage/HttpRequest.h"

template <typename T>
void APIBase::setReplyHandler(T* self, void (T::*handler)(stage::HttpClient*, stage::HttpResponse*))
{
    request->setResponseCallback(self, handler);
}
