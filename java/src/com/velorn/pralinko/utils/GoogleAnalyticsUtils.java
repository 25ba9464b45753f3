package com.velorn.pralinko.utils;

import com.velorn.pralinko.test.HostLog;

/** Stand-in for the analytics tracker utility. */
public class GoogleAnalyticsUtils {
    public void sendEvent(String category, String action, String label, long value) {
        HostLog.add("sendEvent", category, action, label, value);
    }

    public void startEasyTracker() {
        HostLog.add("startEasyTracker");
    }

    public void stopEasyTracker() {
        HostLog.add("stopEasyTracker");
    }
}
