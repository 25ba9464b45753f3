/*
 * Forwards social network actions to the host's Facebook object. Callbacks and user data cross as
 * long integers made from their pointers, and texts as strings. A callback belongs to the host
 * once the call has reached it; when the call does not, the method deletes the callback without
 * calling it, so the caller gets no answer.
 */
#include "frame/FacebookUtils.h"

#include "frame/HostClasses.h"

namespace {

// The signature must match the argument list in count and order: each J takes a pointer as a long,
// each Ljava/lang/String; a text.
host::HostMethod facebook(const char* name, const char* signature)
{
    return HostClasses::utility("getFacebookUtilsObject", HostClasses::facebookUtils, name, signature);
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text here.
std::string text(const char* value)
{
    return value ? value : "";
}

} // namespace

void FacebookUtils::loginFacebook(StringCallbackBase* callback)
{
    if (!host::callVoid(facebook("loginFacebook", "(J)V"), { host::pointerToLong(callback) }))
        delete callback;
}

void FacebookUtils::postProgressToFB(FacebookCallbackBase* callback, const char* link, const char* pictureUrl,
                                     const char* message, void* userData)
{
    bool reached = host::callVoid(
        facebook("postProgressToFB", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
        { host::pointerToLong(callback), text(link), text(pictureUrl), text(message), host::pointerToLong(userData) });
    // Only the callback is freed; userData stays the caller's, whether or not the host was
    // reached.
    if (!reached)
        delete callback;
}

void FacebookUtils::postPhotoToFB(FacebookCallbackBase* callback, const char* pictureUrl, const char* shareText,
                                  const char* thirdText, void* userData)
{
    bool reached
        = host::callVoid(facebook("postPhotoToFB", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
                         { host::pointerToLong(callback), text(pictureUrl), text(shareText), text(thirdText),
                           host::pointerToLong(userData) });
    if (!reached)
        delete callback;
}

void FacebookUtils::sendRequest(FacebookCallbackBase* resultCallback, StringCallbackBase* friendsCallback,
                                const char* kind, const char* message, const char* title, void* userData)
{
    bool reached
        = host::callVoid(facebook("sendRequest", "(JJLjava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
                         { host::pointerToLong(resultCallback), host::pointerToLong(friendsCallback), text(kind),
                           text(message), text(title), host::pointerToLong(userData) });
    // Neither callback was taken over, so both are freed here; after a successful call, deleting
    // either would free it twice.
    if (!reached) {
        delete resultCallback;
        delete friendsCallback;
    }
}

void FacebookUtils::clearSession()
{
    host::callVoid(facebook("clearSession", "()V"));
}

void FacebookUtils::activeApp(const char* applicationId)
{
    host::callVoid(facebook("activeApp", "(Ljava/lang/String;)V"), { text(applicationId) });
}
