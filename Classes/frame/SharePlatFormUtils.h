#pragma once

#include "frame/Callbacks.h"

// Sharing targets offered by the device. Main thread only.
class SharePlatFormUtils {
public:
    // Whether the chat application is installed, answered through "onGetLineInstalledResult".
    static void checkLineInstalled(BoolCallbackBase* callback);
};
