/*
 * Combines the host's live answer with the recovery hooks' status. It keeps the previous host
 * answer so that only a change from false to true starts a recovery.
 */
#include "frame/NetworkStatusCheckerUtils.h"

#include "frame/HostClasses.h"

namespace {

bool lastKnown = true;
NetworkStatusCheckerUtils::RecoveryHooks recovery;

} // namespace

bool NetworkStatusCheckerUtils::isNetworkAvailable()
{
    bool answer = host::callBoolean(HostClasses::utility(
        "getNetworkStatusCheckerObject", HostClasses::networkStatusChecker, "isNetworkAvailable", "()Z"));
    if (!lastKnown && answer && recovery.start)
        recovery.start();
    lastKnown = answer;
    // Read after start, so a recovery begun just above already makes this call answer false.
    int status = recovery.currentStatus ? recovery.currentStatus() : 1;
    return answer && status == 1;
}

void NetworkStatusCheckerUtils::setRecoveryHooks(RecoveryHooks hooks)
{
    recovery = hooks;
}

bool NetworkStatusCheckerUtils::lastKnownState()
{
    return lastKnown;
}

void NetworkStatusCheckerUtils::resetLastKnownState()
{
    lastKnown = true;
}
