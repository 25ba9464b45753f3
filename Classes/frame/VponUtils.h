#pragma once

// Advertisements, through the host's AdvertisingUtils object. Main thread only.
class VponUtils {
public:
    // Its closing comes back as "AD_CLOSE_EVENT_NAME".
    static void showAdMobInterstitialAd();
    static void showAdMobBannerAd();
    static void removeAdMobBannerAd();
};
