package com.velorn.pralinko.utils;

import com.velorn.pralinko.test.HostLog;

/** Stand-in for the network state utility. */
public class NetworkStatusChecker {
    public static boolean available = true;

    public boolean isNetworkAvailable() {
        HostLog.add("isNetworkAvailable");
        return available;
    }

    public static native void onNetworkStatusChanged();
}
