/*
 * Forwards events and the start and stop of tracking to instance methods of a Java object, which
 * the activity's static getter supplies for the call.
 */
#include "frame/GoogleAnalyticsUtils.h"

#include "frame/HostClasses.h"

namespace {

host::HostMethod tracker(const char* name, const char* signature)
{
    return HostClasses::utility("getGoogleAnalyticsUtilsObject", HostClasses::googleAnalyticsUtils, name, signature);
}

} // namespace

void GoogleAnalyticsUtils::sendEvent(const char* category, const char* action, const char* label, long value)
{
    // A null text is sent as an empty one, because std::string must not be built from null. The
    // value is widened to 64 bits to match the "J" in the signature.
    host::callVoid(tracker("sendEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
                   { std::string(category ? category : ""), std::string(action ? action : ""),
                     std::string(label ? label : ""), std::int64_t(value) });
}

void GoogleAnalyticsUtils::startEasyTracker()
{
    host::callVoid(tracker("startEasyTracker", "()V"));
}

void GoogleAnalyticsUtils::stopEasyTracker()
{
    host::callVoid(tracker("stopEasyTracker", "()V"));
}
