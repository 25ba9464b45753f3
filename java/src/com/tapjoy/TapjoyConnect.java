package com.tapjoy;

import com.velorn.pralinko.test.HostLog;

/** Stand-in for the offer wall's connection instance, with only what the core calls. */
public class TapjoyConnect {
    public static TapjoyConnect instance = new TapjoyConnect();

    public static TapjoyConnect getTapjoyConnectInstance() {
        return instance;
    }

    public void appResume() {
        HostLog.add("appResume");
    }

    public void appPause() {
        HostLog.add("appPause");
    }
}
