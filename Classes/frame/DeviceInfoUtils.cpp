/*
 * Asks the activity for device facts by method name. Each call gives its callback away, so the
 * caller must not delete it afterwards.
 */
#include "frame/DeviceInfoUtils.h"

#include "frame/HostClasses.h"

void DeviceInfoUtils::getSDcardPath(StringCallbackBase* callback)
{
    HostClasses::handCallbackToActivity("getSDcardPath", callback);
}

void DeviceInfoUtils::getSDKVersion(StringCallbackBase* callback)
{
    HostClasses::handCallbackToActivity("getSDKVersion", callback);
}

void DeviceInfoUtils::getDeviceName(StringCallbackBase* callback)
{
    HostClasses::handCallbackToActivity("getDeviceName", callback);
}
