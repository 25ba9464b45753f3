/*
 * Asks the host activity and leaves the answer to the callback.
 */
#include "frame/SharePlatFormUtils.h"

#include "frame/HostClasses.h"

void SharePlatFormUtils::checkLineInstalled(BoolCallbackBase* callback)
{
    HostClasses::handCallbackToActivity("checkLineInstalled", callback);
}
