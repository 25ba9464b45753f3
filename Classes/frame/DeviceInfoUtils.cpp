#include "frame/DeviceInfoUtils.h"

#include "frame/HostClasses.h"

namespace {

// Hands the callback to an activity method "(J)V"; deleted unanswered when the host lacks it.
template <typename Callback>
void askActivity(const char* name, Callback* callback)
{
    if (!host::callVoid(HostClasses::activity(name, "(J)V"), {host::pointerToLong(callback)}))
        delete callback;
}

} // namespace

void DeviceInfoUtils::getSDcardPath(StringCallbackBase* callback)
{
    askActivity("getSDcardPath", callback);
}

void DeviceInfoUtils::getSDKVersion(StringCallbackBase* callback)
{
    askActivity("getSDKVersion", callback);
}

void DeviceInfoUtils::getDeviceName(StringCallbackBase* callback)
{
    askActivity("getDeviceName", callback);
}

void SharePlatFormUtils::checkLineInstalled(BoolCallbackBase* callback)
{
    askActivity("checkLineInstalled", callback);
}

void CopyTextUtils::copyToClipboard(const char* text)
{
    host::callVoid(HostClasses::activity("copyToClipboard", "(Ljava/lang/String;)V"),
                   {std::string(text ? text : "")});
}
