#pragma once

#include "host/HostChannel.h"

#include <string>

// The host's classes as the bridge reaches them: the activity's static methods, and instance
// methods of the utility objects that the activity's static getters return.
namespace HostClasses {

inline constexpr const char* gameActivity = "com/velorn/pralinko/GameActivity";
inline constexpr const char* facebookUtils = "com/velorn/pralinko/utils/FacebookUtils";
inline constexpr const char* networkStatusChecker = "com/velorn/pralinko/utils/NetworkStatusChecker";
inline constexpr const char* googleAnalyticsUtils = "com/velorn/pralinko/utils/GoogleAnalyticsUtils";
inline constexpr const char* purchaseUtils = "com/velorn/pralinko/utils/PurchaseUtils";
inline constexpr const char* advertisingUtils = "com/velorn/pralinko/utils/AdvertisingUtils";
inline constexpr const char* offerWallUtils = "com/velorn/pralinko/utils/OfferWallUtils";
inline constexpr const char* tapjoyConnect = "com/tapjoy/TapjoyConnect";

inline constexpr const char* objectGetterSignature = "()Ljava/lang/Object;";

// A static method of the activity.
inline host::HostMethod activity(const char* name, const char* signature)
{
    return host::HostMethod::onClass({ gameActivity, name, signature });
}

// An instance method of `classPath` on the object from the activity's static `getterName`.
inline host::HostMethod utility(const char* getterName, const char* classPath, const char* name, const char* signature)
{
    return host::HostMethod::onObject({ gameActivity, getterName, objectGetterSignature },
                                      { classPath, name, signature });
}

// Hands `callback` to the activity's static `name` "(J)V"; when the host lacks the method nobody
// could ever answer it, so it is deleted unanswered.
template <typename Callback>
void handCallbackToActivity(const char* name, Callback* callback)
{
    if (!host::callVoid(activity(name, "(J)V"), { host::pointerToLong(callback) }))
        delete callback;
}

} // namespace HostClasses
