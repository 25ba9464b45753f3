package com.velorn.pralinko;

import com.velorn.pralinko.test.HostLog;
import com.velorn.pralinko.utils.AdvertisingUtils;
import com.velorn.pralinko.utils.FacebookUtils;
import com.velorn.pralinko.utils.GoogleAnalyticsUtils;
import com.velorn.pralinko.utils.NetworkStatusChecker;
import com.velorn.pralinko.utils.OfferWallUtils;
import com.velorn.pralinko.utils.PurchaseUtils;
import java.util.ArrayList;

/** Stand-in for the activity: its static bridge methods, utility getters and native answers. */
public class GameActivity {
    static {
        System.loadLibrary("bonbrixcore");
    }

    // The utility objects; a test sets one to null to play a host without it.
    public static Object facebookUtils = new FacebookUtils();
    public static Object networkStatusChecker = new NetworkStatusChecker();
    public static Object googleAnalyticsUtils = new GoogleAnalyticsUtils();
    public static Object purchaseUtils = new PurchaseUtils();
    public static Object advertisingUtils = new AdvertisingUtils();
    public static Object offerWallUtils = new OfferWallUtils();

    /** The callback of the last call that answers later. */
    public static long pendingCallback;
    public static String sdcardPath = "/storage/emulated/0/";

    public static Object getFacebookUtilsObject() { return facebookUtils; }
    public static Object getNetworkStatusCheckerObject() { return networkStatusChecker; }
    public static Object getGoogleAnalyticsUtilsObject() { return googleAnalyticsUtils; }
    public static Object getPurchaseUtilsObject() { return purchaseUtils; }
    public static Object getAdvertisingUtilsObject() { return advertisingUtils; }
    public static Object getOfferWallUtilsObject() { return offerWallUtils; }

    public static void openUrl(String url) {
        HostLog.add("openUrl", url);
    }

    public static void openWebView(String title, String url, ArrayList<String> prefixes, boolean flag, String query) {
        HostLog.add("openWebView", title, url, prefixes, flag, query);
    }

    public static void checkLineInstalled(long callback) {
        HostLog.add("checkLineInstalled", callback);
        pendingCallback = callback;
    }

    /** Answers at once, before returning, as the storage path lookup relies on. */
    public static void getSDcardPath(long callback) {
        HostLog.add("getSDcardPath", callback);
        onGetSDcardPath(callback, sdcardPath);
    }

    public static void getSDKVersion(long callback) {
        HostLog.add("getSDKVersion", callback);
        pendingCallback = callback;
    }

    public static void getDeviceName(long callback) {
        HostLog.add("getDeviceName", callback);
        pendingCallback = callback;
    }

    public static String getUUID() {
        HostLog.add("getUUID");
        return "6f1c2a4e-0d3b-4c5a-9e7f-1a2b3c4d5e6f";
    }

    public static void copyToClipboard(String text) {
        HostLog.add("copyToClipboard", text);
    }

    /** A host method that fails, for the bridge's handling of exceptions. */
    public static boolean failingCheck() {
        HostLog.add("failingCheck");
        throw new IllegalStateException("host failure");
    }

    public static native void onGetLineInstalledResult(long callback, boolean installed);
    public static native void onGetSDcardPath(long callback, String path);
    public static native void onGetSDKVersion(long callback, String version);
    public static native void onGetDeviceName(long callback, String name);
    public static native void updateCoinCount();
}
