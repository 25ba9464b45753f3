#pragma once

#include "frame/Callbacks.h"

// Device facts from the activity's static methods. Main thread only.
class DeviceInfoUtils {
public:
    // The storage path comes back through "onGetSDcardPath" before this call returns.
    static void getSDcardPath(StringCallbackBase* callback);
    // Answered through "onGetSDKVersion" / "onGetDeviceName".
    static void getSDKVersion(StringCallbackBase* callback);
    static void getDeviceName(StringCallbackBase* callback);
};
