/*
 * Each call runs one no-argument Java method on the host's advertising object, looked up by a name
 * that must match the Java side exactly.
 */
#include "frame/VponUtils.h"

#include "frame/HostClasses.h"

namespace {

void callAdvertising(const char* name)
{
    host::callVoid(HostClasses::utility("getAdvertisingUtilsObject", HostClasses::advertisingUtils, name, "()V"));
}

} // namespace

void VponUtils::showAdMobInterstitialAd()
{
    callAdvertising("showAdMobInterstitialAd");
}

void VponUtils::showAdMobBannerAd()
{
    callAdvertising("showAdMobBannerAd");
}

void VponUtils::removeAdMobBannerAd()
{
    callAdvertising("removeAdMobBannerAd");
}
