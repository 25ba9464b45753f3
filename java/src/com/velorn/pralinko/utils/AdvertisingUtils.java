package com.velorn.pralinko.utils;

import com.velorn.pralinko.test.HostLog;

/** Stand-in for the advertising utility. */
public class AdvertisingUtils {
    public void showAdMobInterstitialAd() {
        HostLog.add("showAdMobInterstitialAd");
    }

    public void showAdMobBannerAd() {
        HostLog.add("showAdMobBannerAd");
    }

    public void removeAdMobBannerAd() {
        HostLog.add("removeAdMobBannerAd");
    }

    public static native void onInterstitialAdCloseCallback();
}
