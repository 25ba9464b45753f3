#pragma once

#include "frame/Callbacks.h"

// The social network, through the host's FacebookUtils object. Answers come later through the
// host entry points ("onGetFacebookToken", "onGetFacebookUserID", "onFacebookResult"), which call
// the callback once and delete it. A callback handed to a host that lacks the method is deleted at
// once without being called (nobody could ever answer it). `userData` comes back unchanged with
// the result. Main thread only.
class FacebookUtils {
public:
    static void loginFacebook(StringCallbackBase* callback);
    static void postProgressToFB(FacebookCallbackBase* callback, const char* link, const char* pictureUrl,
                                 const char* message, void* userData);
    static void postPhotoToFB(FacebookCallbackBase* callback, const char* pictureUrl, const char* text,
                              const char* thirdText, void* userData);
    // `kind` is "bite" or "open"; the chosen friends' ids come back through `friendsCallback`.
    static void sendRequest(FacebookCallbackBase* resultCallback, StringCallbackBase* friendsCallback, const char* kind,
                            const char* message, const char* title, void* userData);
    static void clearSession();
    static void activeApp(const char* applicationId);
};
